/*
 * Builds the concerns that talk to the application API around one shared connection, and starts
 * them once a host is chosen. The constructor wires them together; setupEnvironment then picks the
 * host and sets off the first fetches and reports. The banner calls pass on the general settings
 * that the identity holds.
 */
#include "QVSite/Services/ConfigService.h"

#include "QVSite/App/Environment.h"
#include "QVSite/Chrome/PoweredByBanner.h"

namespace QVSite {

ConfigService::ConfigService(const Environment& environment) : api_(std::make_shared<ApiConnection>(environment.http)) {
    auto& bundle = environment.bundle;
    auto& defaults = environment.defaults;
    auto& queue = environment.mainQueue;
    auto& shareKit = environment.shareKit;
    // The order matters: siteConfigCache_ is given identity_, and currentUser_ is given push_, so
    // those two must exist first or a null pointer would be handed on.
    identity_ = std::make_shared<SiteIdentity>(bundle, api_, defaults, queue);
    siteConfigCache_ = std::make_shared<SiteConfigCache>(bundle, api_, defaults, queue, identity_);
    remoteSettings_ = std::make_shared<RemoteSettings>(bundle, api_, defaults, queue);
    loading_ = std::make_shared<LoadingAnimation>(bundle, api_, defaults, queue);
    push_ = std::make_shared<PushClient>(bundle, api_, defaults);
    statistics_ = std::make_shared<StatisticsReporter>(bundle, api_, environment.keychain);
    currentUser_ = std::make_shared<CurrentUserService>(api_, push_);
    wechat_ = std::make_shared<WechatLogin>(bundle, api_, queue, shareKit);
    uploader_ = std::make_shared<FileUploader>(api_);
    share_ = std::make_shared<ShareConfiguration>(bundle, api_, defaults, queue, shareKit);
}

// Without a chosen host nothing is started. The host is set before the services start, since their
// requests read it from the connection.
void ConfigService::setupEnvironment(const Environment& environment) {
    auto host = identity_->chooseApiHost();
    if (!host) return;
    api_->setHost(*host);
    startServices(environment);
}

void ConfigService::startServices(const Environment& environment) {
    fetchGeneralAppConfig();
    fetchAppConfig(RemoteSettings::adConfigPath);
    fetchAppConfig(RemoteSettings::noticeConfigPath);
    // Nothing here needs the answer, so the callback is empty.
    fetchSitePublicInfo([](std::shared_ptr<const SiteConfig>) {});
    fetchLoadingConfig();
    reportInstallAndActive();
    statistics_->startUsageStatistics(environment.usageStatistics);
}

void ConfigService::setupBanner(const BannerSite& site) {
    PoweredByBanner::setupBanner(site, identity_->generalSettings());
}

void ConfigService::openGeneralAppLink(AppViewController& screen) {
    PoweredByBanner::openGeneralAppLink(screen, identity_->generalSettings());
}

}  // namespace QVSite
