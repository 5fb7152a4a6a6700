#include "QVSite/Services/ConfigService.h"

#include "QVSite/Services/ApiHost.h"
#include "QVSite/App/Environment.h"
#include "QVSite/Chrome/PoweredByBanner.h"
#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "foundation/Keychain.h"
#include "foundation/UserDefaults.h"
#include "kits/ShareKit.h"

namespace QVSite {

ConfigService& ConfigService::shared() {
    // Never destroyed: replies on the client's thread may still arrive at exit.
    static ConfigService* service = new ConfigService();
    return *service;
}

ConfigService::ConfigService() : client_(std::make_unique<net::SimpleClient>()) {
    auto& bundle = foundation::Bundle::main();
    auto& defaults = foundation::UserDefaults::standard();
    auto& client = *client_;
    auto& queue = dispatch::MainQueue::shared();
    auto& shareKit = Environment::processDefault().shareKit;
    identity_ = std::make_shared<SiteIdentity>(bundle, client, defaults, queue);
    siteConfigCache_ = std::make_shared<SiteConfigCache>(bundle, client, defaults, queue, identity_);
    remoteSettings_ = std::make_shared<RemoteSettings>(bundle, client, defaults);
    loading_ = std::make_shared<LoadingAnimation>(bundle, client, defaults);
    push_ = std::make_shared<PushClient>(bundle, client, defaults);
    statistics_ = std::make_shared<StatisticsReporter>(bundle, client, foundation::Keychain::shared());
    currentUser_ = std::make_shared<CurrentUserService>(client, push_);
    wechat_ = std::make_shared<WechatLogin>(bundle, client, queue, shareKit);
    uploader_ = std::make_shared<FileUploader>(client);
    share_ = std::make_shared<ShareConfiguration>(bundle, client, defaults, queue, shareKit);
}

net::SimpleClient& ConfigService::client() { return *client_; }

void ConfigService::setupEnvironment(const Environment& environment) {
    auto host = identity_->chooseApiHost();
    if (!host) return;
    setApiHost(*host);
    startServices(environment);
}

void ConfigService::startServices(const Environment& environment) {
    fetchGeneralAppConfig();
    fetchAppConfig(RemoteSettings::adConfigPath);
    fetchAppConfig(RemoteSettings::noticeConfigPath);
    fetchSitePublicInfo([](std::shared_ptr<const SiteConfig>) {});
    fetchLoadingConfig();
    reportInstallAndActive();
    statistics_->startUsageStatistics(environment.usageStatistics);
}

void ConfigService::setupBanner(const BannerSite& site) { PoweredByBanner::setupBanner(site); }

void ConfigService::openGeneralAppLink(AppViewController& screen) { PoweredByBanner::openGeneralAppLink(screen); }

}  // namespace QVSite
