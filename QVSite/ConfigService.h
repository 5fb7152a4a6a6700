#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QVSite/SiteConfig.h"
#include "kits/AnimatedImage.h"
#include "kits/LaunchAd.h"
#include "net/SimpleClient.h"
#include "ui/Image.h"

namespace QVSite {

// The app's one configuration service: the site's identity and settings, the
// remote settings it fetches and keeps in user defaults, and every platform
// call except the live API's request classes. One shared instance, created on
// first use. Its operations are implemented in ConfigService*.cpp, one file
// per concern.
class ConfigService {
public:
    static ConfigService& shared();

    // The user-defaults key of the share configuration reply.
    const std::string ShareInfo = "ShareInfo";

    // The simple HTTP client every call of the service goes through.
    net::SimpleClient& client();

    // --- Site identity, API host, general settings (ConfigService.cpp) ---

    // User-defaults keys: the whole general-application reply, the site URL, the whole
    // public-information reply.
    inline static const std::string generalAppKey = "GeneralAppString";
    inline static const std::string siteUrlKey = "SiteUrl";
    inline static const std::string siteConfigKey = "SiteConfigString";
    // The public-information request's User-Agent and the web screens' application name.
    inline static const std::string nativeUserAgent = "QVNativeNav/1.0 DivivivodIVOdez/1.4";

    // The raw text of a member of the bundle's "config.qv" (a string as it stands, an
    // object or array as JSON text); the mobile-site root when the file is missing,
    // unreadable, not JSON, not an object, or lacks the member.
    std::string readBundledConfig(std::string_view key);
    // Chooses the API host from the host of "config.qv"'s "key" and starts the services;
    // nothing starts when "key" is no URL with a host. Main thread, once per start-up.
    void setupEnvironment();
    // Starts the start-up fetches, pings and the statistics client, in their fixed order.
    void startServices();
    // Fetches the general application settings; stores the reply and, on the main queue,
    // the site URL it names. Returns at once.
    void fetchGeneralAppConfig();
    // The stored site URL; else starts a general-settings fetch and answers "config.qv"'s "key".
    std::string siteUrl();

    // --- Site configuration cache (ConfigServiceSiteConfig.cpp) ---

    using SiteConfigCompletion = std::function<void(std::shared_ptr<const SiteConfig>)>;
    // Fetches the site's public information; a successful JSON reply is stored under
    // siteConfigKey and replaces the cached configuration on the main queue, where the
    // completion then runs with it. A failure (or a "data" that is not an object) keeps
    // both and the completion gets nothing. No request without "QVSiteId".
    void fetchSitePublicInfo(SiteConfigCompletion completion);
    // The current configuration, never empty: the cached one, else built from the stored
    // reply, else from "config.qv"'s "siteConfig". Main thread.
    std::shared_ptr<const SiteConfig> siteConfig();
    // Whether the "icomoon" icon font draws every item's icon; once false, false for the run.
    bool checkIconFont(const SiteConfig& config);
    // Whether url belongs to the site or its log-in pages.
    bool isSiteURL(const SiteConfig& config, const std::string& url);
    // Tests: forget the cached configuration and clear the icon-font verdict.
    void resetSiteConfigCache();

private:
    // Replaced whole on the main queue, read under the lock.
    struct SiteConfigCache {
        std::mutex mutex;
        std::shared_ptr<const SiteConfig> config;
        std::atomic<bool> iconFontUsable{true};
    };
    SiteConfigCache siteConfigCache_;

public:
    // --- Remote notice, launch advertisement (ConfigServiceRemoteConfig.cpp) ---

    // User-defaults keys of the stored records, and the paths they are fetched from.
    inline static const std::string remoteAdKey = "RemoteAd";
    inline static const std::string remoteNoticeKey = "RemoteNotice";
    inline static const std::string adConfigPath = "/app/config/ad/";
    inline static const std::string noticeConfigPath = "/app/config/notice/";

    using ReplyHandler = std::function<void(const net::SimpleReply&)>;
    // GET "https://" + apiHost() + path + site id. The completion gets the reply for every
    // outcome, on the client's callback thread. Without "QVSiteId" nothing is sent.
    void fetchAppConfig(const std::string& path, ReplyHandler completion);
    // Start-up's form: the advertisement or notice reply is stored under its key by
    // storeRemoteConfig on the main queue. Any other path sends nothing.
    void fetchAppConfig(const std::string& path);
    // A successful reply's JSON replaces the record under key; a successful body that is
    // not JSON removes it; a failed reply changes nothing. Main thread.
    void storeRemoteConfig(const net::SimpleReply& reply, const std::string& key);

    using NoticeCallback =
        std::function<void(bool shown, const std::string& pictureUrl, const std::string& link, int64_t closeStyle)>;
    // Calls back once, before returning: the stored notice's "notice_url", "notice_link" and
    // "notice_type" when it is due, else (false, "", "", -1). Main thread.
    void checkRemoteNotice(const NoticeCallback& callback);
    // When the stored advertisement is due, starts the launch advertisement with its
    // "ad_url" and "ad_link" set into configuration; nothing else is changed. Main thread.
    void showLaunchAd(kits::LaunchAdImageConfiguration configuration,
                      const std::shared_ptr<kits::LaunchAdDelegate>& delegate);
    // Whether "start_time" < now < "end_time" (milliseconds since 1970). A missing time
    // counts as 0; a time that is present but not a number is never due.
    static bool isDue(const foundation::Json& record, double nowMilliseconds);

private:
    // "QVSiteId" as the URLs carry it: text as it stands, an integer in decimal.
    static std::optional<std::string> appConfigSiteId();

public:
    // --- Loading animation (ConfigServiceLoading.cpp) ---

    // A site screen, as the loading settings reach it.
    class LoadingScreen {
    public:
        virtual ~LoadingScreen() = default;
        virtual void setLoadingType(int64_t type) = 0;
        virtual void applyLoadingGif(int64_t type, std::shared_ptr<kits::AnimatedImage> image, double halfHeight,
                                     double halfWidth) = 0;
    };
    using LoadingCompletion = std::function<void(int64_t type, std::shared_ptr<kits::AnimatedImage> image,
                                                 double halfHeight, double halfWidth)>;
    using GifDataHandler = std::function<void(std::optional<std::vector<uint8_t>>)>;

    // A download of the animation gives up after this long, or past this size.
    static constexpr double loadingGifTimeoutSeconds = 30;
    static constexpr size_t loadingGifMaxBytes = 5 * 1024 * 1024;

    // Start-up's prefetch: fills the GIF cache; nobody hears the outcome.
    void fetchLoadingConfig();
    // Delivers the settings to the screen's applyLoadingGif on the main queue, holding the
    // screen until then. Without "QVSiteId" the screen's loading type becomes -1 at once.
    void fetchLoadingConfig(const std::shared_ptr<LoadingScreen>& screen);
    // Any thread. Calls the completion on the main queue: (0, none, 0, 0) for a failed reply,
    // (type, none, 0, 0) for a type other than 1, and for type 1, after the GIF work,
    // (1, image or none, "height" / 2, "width" / 2). A successful reply without JSON calls nothing.
    void handleLoadingConfigReply(const net::SimpleReply& reply, LoadingCompletion completion);
    // Main thread. The bytes stored under url, else one bounded http(s) download off the main
    // thread, stored under url when it succeeds; calls sharing a URL share the download. The
    // handler runs later on the main queue, with nothing for a failed download or a bad URL.
    void cachedGifData(const std::string& url, GifDataHandler handler);
    // Tests: forget downloads in flight (their results are dropped).
    void resetLoadingDownloads();

private:
    // Main thread only, except the worker's own thread.
    struct LoadingDownloads {
        std::map<std::string, std::vector<GifDataHandler>> waiting;
        std::unique_ptr<net::SerialQueue> worker;
        uint64_t generation = 0;
    };
    LoadingDownloads loadingDownloads_;

public:
    // --- Push service, statistics, current user (ConfigServicePush.cpp, ConfigServiceStatistics.cpp,
    //     ConfigServiceCurrentUser.cpp) ---

    // User default holding the device token of the last successful registration without a member.
    inline static const std::string deviceTokenKey = "DeviceToken";
    // Keychain item of the last day reported as active ("yyyyMMdd"); the install marker is the
    // site id followed by installMarkerSuffix.
    inline static const std::string activeLatestKey = "ActiveLatest";
    inline static const std::string installMarkerSuffix = "_install";

    // Registers the device token with the push service: bound to memberId when it is not
    // empty, else for the device alone, storing the token under deviceTokenKey once the
    // service accepts it. Nothing is sent without the bundle's push id and key. Returns at once.
    void registerPushDevice(const std::string& deviceToken, const std::string& memberId);
    // Registers the stored device token again for memberId (for the device alone when it is
    // empty); nothing without a stored token.
    void bindStoredDeviceToken(const std::string& memberId);
    // Removes the member binding of the stored device token.
    void unbindPushUser();
    // Tells the push service that the notification messageId was opened.
    void reportPushReceived(const std::string& messageId);
    // Lower-case hexadecimal MD5 of the text's bytes: the push requests' signature.
    static std::string md5Hex(std::string_view text);

    // Start-up's install and first-activity-of-the-day pings to the statistics host, with
    // their markers in the keychain. Main thread.
    void reportInstallAndActive();
    // Starts the usage-statistics client: logging on, the bundle's application key, and the
    // channel "siteId_" + the site id when the bundle has one.
    void startUsageStatistics();

    // Asks the passport who holds token (sent as the access-token cookie). The completion runs
    // exactly once, on the HTTP client's thread, with the member id, or "" when nobody is logged
    // in or the request failed. A token that could not travel as one cookie gets "" at once.
    void fetchCurrentUser(const std::string& token, std::function<void(const std::string&)> completion);
    // Sends the page's cookies to the passport and binds the stored device token to the member
    // the reply names (or registers it for the device alone when it names none).
    void bindPushToCurrentUser(const std::map<std::string, std::string>& cookies);

private:
    // True when today (local time) was not yet recorded as a reported day, recording it.
    bool isFirstActiveToday();
    void sendStatPing(const std::string& traceId, const std::string& traceKey);

public:
    // --- WeChat log-in, upload, share configuration (ConfigServiceWechat.cpp, ConfigServiceUpload.cpp,
    //     ConfigServiceShare.cpp) ---

    // The error of a failed WeChat log-in: always an empty domain and code 0, so
    // callers tell success from failure only by its presence.
    struct LoginError {
        std::string domain;
        int code = 0;
    };
    // On success the message is the access token and there is no error.
    using WechatLoginCompletion = std::function<void(const std::string& message, std::optional<LoginError> error)>;
    // Logs the member in with WeChat for the page's application id: checks it against the app's
    // first URL scheme, registers it with the share kit, asks WeChat for an authorisation code and
    // exchanges that for the access token. The completion runs at most once, always on the main
    // queue (directly, before this returns, on a scheme mismatch); never without "QVSiteId".
    void wechatLogin(const std::string& appId, WechatLoginCompletion completion);
    // Exchanges an authorisation code with the production passport host; the completion runs on
    // the main queue. An empty or blank reply body is a failure, never an empty token.
    void wechatServerLogin(const std::string& code, const std::string& siteId, WechatLoginCompletion completion);
    // The first of the app's URL schemes; "" when Info.plist names none.
    static std::string firstURLScheme();

    // The MIME type that makes uploadFile send the picture rather than the file.
    inline static const std::string imageMimeType = "image/*";
    using UploadCompletion = std::function<void(const std::string& fileUrl, bool success)>;
    // Uploads a picture (as JPEG at quality 0.9) or the file at fileURL ("file://" URL or absolute
    // path) to the community with the member's token as the only cookie. The completion runs once:
    // directly with ("", false) when no request is made (no token, no usable file URL), else on the
    // HTTP client's callback thread with the reply's "data" and true, or ("", false) on failure,
    // also for a successful reply that is not JSON.
    void uploadFile(const std::string& token, UploadCompletion completion, const std::string& mimeType,
                    std::shared_ptr<const ui::Image> image, const std::string& fileURL);

    // Members of the share configuration reply, and the Info.plist keys of the built-in ids, by
    // position: WeChat application id, Weibo application key, QQ application id.
    inline static const std::vector<std::string> shareIdKeys = {"weixin_id", "weibo_id", "qq_id"};
    inline static const std::vector<std::string> defaultShareIdInfoKeys = {"QVShareWechatAppId", "QVShareWeiboAppKey",
                                                                           "QVShareQQAppId"};
    // The built-in ids from Info.plist, by position ("" for one it lacks).
    static std::vector<std::string> defaultShareIds();
    // Fetches the site's share ids, keeps a JSON reply under ShareInfo and then registers the
    // platforms on the main queue, whatever the outcome. Without "QVSiteId" nothing happens;
    // without "QVRequestToken" no request is sent but the platforms are still registered.
    void fetchShareConfig();
    // Registers WeChat, Weibo and QQ with the share kit: the stored reply's non-empty top-level
    // id of each, else the built-in one (a platform with neither is left unregistered).
    void registerSharePlatforms();

private:
    ConfigService() = default;

    std::unique_ptr<net::SimpleClient> client_;
    std::once_flag clientOnce_;
};

}  // namespace QVSite
