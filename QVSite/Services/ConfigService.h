#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QVSite/Services/ApiConnection.h"
#include "QVSite/Services/CurrentUserService.h"
#include "QVSite/Media/FileUploader.h"
#include "QVSite/Services/LoadingAnimation.h"
#include "QVSite/Services/PushClient.h"
#include "QVSite/Services/RemoteSettings.h"
#include "QVSite/Share/ShareConfiguration.h"
#include "QVSite/Services/SiteConfig.h"
#include "QVSite/Services/SiteConfigCache.h"
#include "QVSite/Services/SiteIdentity.h"
#include "QVSite/Services/StatisticsReporter.h"
#include "QVSite/Share/WechatLogin.h"
#include "kits/LaunchAd.h"
#include "net/SimpleClient.h"
#include "ui/graphics/Image.h"

namespace QVSite {

class AppViewController;
struct BannerSite;
struct Environment;

// The app's configuration service: one object per concern (site identity, site configuration,
// remote settings, loading animation, push, statistics, current user, WeChat log-in, uploads,
// share configuration), wired to the environment's HTTP engine, user defaults, keychain, main
// bundle, main queue and share kit, and sharing one API connection. The app makes one at start-up
// and hands it to its screens beside the environment (AppServices); tests make one per case. Its
// own operations are thin forwards to the concerns. Code that works with one concern holds that
// concern (the accessors below) and takes its keys and types from there; tests build the concern
// they need on their own.
class ConfigService {
public:
    // Takes what it runs on from the environment, whose objects outlive it.
    explicit ConfigService(const Environment& environment);
    ConfigService(const ConfigService&) = delete;
    ConfigService& operator=(const ConfigService&) = delete;

    // The user-defaults key of the share configuration reply.
    const std::string ShareInfo = ShareConfiguration::shareInfoKey;

    // The simple HTTP client every call of the service goes through.
    net::SimpleClient& client() { return api_->client(); }
    // That client and the API host in force, which start-up chooses.
    ApiConnection& apiConnection() { return *api_; }

    SiteIdentity& siteIdentity() { return *identity_; }
    SiteConfigCache& siteConfigCache() { return *siteConfigCache_; }
    RemoteSettings& remoteSettings() { return *remoteSettings_; }
    LoadingAnimation& loadingAnimation() { return *loading_; }
    PushClient& pushClient() { return *push_; }
    StatisticsReporter& statisticsReporter() { return *statistics_; }
    CurrentUserService& currentUserService() { return *currentUser_; }
    WechatLogin& wechat() { return *wechat_; }
    FileUploader& fileUploader() { return *uploader_; }
    ShareConfiguration& shareConfiguration() { return *share_; }

    // --- Site identity, API host, general settings (SiteIdentity) ---

    std::string readBundledConfig(std::string_view key) { return identity_->readBundledConfig(key); }
    // Sets the API host that "config.qv" chooses and starts the services; nothing starts when
    // its "key" is no URL with a host. Main thread, once per start-up.
    void setupEnvironment(const Environment& environment);
    // Starts the start-up fetches, pings and the statistics client, in their fixed order.
    void startServices(const Environment& environment);
    void fetchGeneralAppConfig() { identity_->fetchGeneralAppConfig(); }
    std::string siteUrl() { return identity_->siteUrl(); }

    // --- Site configuration (SiteConfigCache) ---

    void fetchSitePublicInfo(SiteConfigCache::SiteConfigCompletion completion) {
        siteConfigCache_->fetchSitePublicInfo(std::move(completion));
    }
    std::shared_ptr<const SiteConfig> siteConfig() { return siteConfigCache_->siteConfig(); }
    bool checkIconFont(const SiteConfig& config) { return siteConfigCache_->checkIconFont(config); }
    bool isSiteURL(const SiteConfig& config, const std::string& url) {
        return siteConfigCache_->isSiteURL(config, url);
    }

    // --- Remote notice, launch advertisement (RemoteSettings) ---

    void fetchAppConfig(const std::string& path, RemoteSettings::ReplyHandler completion) {
        remoteSettings_->fetchAppConfig(path, std::move(completion));
    }
    void fetchAppConfig(const std::string& path) { remoteSettings_->fetchAppConfig(path); }
    void storeRemoteConfig(const net::SimpleReply& reply, const std::string& key) {
        remoteSettings_->storeRemoteConfig(reply, key);
    }
    void checkRemoteNotice(const RemoteSettings::NoticeCallback& callback) {
        remoteSettings_->checkRemoteNotice(callback);
    }
    void showLaunchAd(kits::LaunchAdImageConfiguration configuration,
                      const std::shared_ptr<kits::LaunchAdDelegate>& delegate) {
        remoteSettings_->showLaunchAd(std::move(configuration), delegate);
    }

    // --- Loading animation (LoadingAnimation) ---

    void fetchLoadingConfig() { loading_->fetchLoadingConfig(); }
    void fetchLoadingConfig(const std::shared_ptr<LoadingAnimation::LoadingScreen>& screen) {
        loading_->fetchLoadingConfig(screen);
    }
    void handleLoadingConfigReply(const net::SimpleReply& reply, LoadingAnimation::LoadingCompletion completion) {
        loading_->handleLoadingConfigReply(reply, std::move(completion));
    }
    void cachedGifData(const std::string& url, LoadingAnimation::GifDataHandler handler) {
        loading_->cachedGifData(url, std::move(handler));
    }

    // --- Push service, statistics, current user (PushClient, StatisticsReporter, CurrentUserService) ---

    void registerPushDevice(const std::string& deviceToken, const std::string& memberId) {
        push_->registerPushDevice(deviceToken, memberId);
    }
    void bindStoredDeviceToken(const std::string& memberId) { push_->bindStoredDeviceToken(memberId); }
    void unbindPushUser() { push_->unbindPushUser(); }
    void reportPushReceived(const std::string& messageId) { push_->reportPushReceived(messageId); }
    static std::string md5Hex(std::string_view text) { return PushClient::md5Hex(text); }

    void reportInstallAndActive() { statistics_->reportInstallAndActive(); }

    void fetchCurrentUser(const std::string& token, std::function<void(const std::string&)> completion) {
        currentUser_->fetchCurrentUser(token, std::move(completion));
    }
    void bindPushToCurrentUser(const std::map<std::string, std::string>& cookies) {
        currentUser_->bindPushToCurrentUser(cookies);
    }

    // --- WeChat log-in, upload, share configuration (WechatLogin, FileUploader, ShareConfiguration) ---

    void wechatLogin(const std::string& appId, WechatLogin::WechatLoginCompletion completion) {
        wechat_->wechatLogin(appId, std::move(completion));
    }
    void wechatServerLogin(const std::string& code, const std::string& siteId,
                           WechatLogin::WechatLoginCompletion completion) {
        wechat_->wechatServerLogin(code, siteId, std::move(completion));
    }

    void uploadFile(const std::string& token, FileUploader::UploadCompletion completion, const std::string& mimeType,
                    std::shared_ptr<const ui::Image> image, const std::string& fileURL) {
        uploader_->uploadFile(token, std::move(completion), mimeType, std::move(image), fileURL);
    }

    void fetchShareConfig() { share_->fetchShareConfig(); }
    void registerSharePlatforms() { share_->registerSharePlatforms(); }

    // --- Powered-by banner (PoweredByBanner) ---

    // Adds the banner to a site screen when the general settings ask for it.
    void setupBanner(const BannerSite& site);
    // Opens the general settings' link for the banner's tap.
    void openGeneralAppLink(AppViewController& screen);

private:
    std::shared_ptr<ApiConnection> api_;
    std::shared_ptr<SiteIdentity> identity_;
    std::shared_ptr<SiteConfigCache> siteConfigCache_;
    std::shared_ptr<RemoteSettings> remoteSettings_;
    std::shared_ptr<LoadingAnimation> loading_;
    std::shared_ptr<PushClient> push_;
    std::shared_ptr<StatisticsReporter> statistics_;
    std::shared_ptr<CurrentUserService> currentUser_;
    std::shared_ptr<WechatLogin> wechat_;
    std::shared_ptr<FileUploader> uploader_;
    std::shared_ptr<ShareConfiguration> share_;
};

}  // namespace QVSite
