/*
 * Creates the app's services once, around one shared HTTP client, and starts them.
 * setupEnvironment picks the API host and then hands over to startServices, which sets off the
 * start-up work in a fixed order. The URL scheme, share id and banner functions forward to static
 * helpers.
 */
#include "QVSite/ConfigService.h"

#include "QVSite/ApiHost.h"
#include "QVSite/Environment.h"
#include "QVSite/PoweredByBanner.h"
#include "foundation/Bundle.h"
#include "foundation/Keychain.h"
#include "foundation/UserDefaults.h"

namespace QVSite {

ConfigService& ConfigService::shared() {
    // Never destroyed: replies on the client's thread may still arrive at exit.
    static ConfigService* service = new ConfigService();
    // The static is initialised once, even when several threads make the first call together.
    return *service;
}

ConfigService::ConfigService() : client_(std::make_unique<net::SimpleClient>()) {
    auto& bundle = foundation::Bundle::main();
    auto& defaults = foundation::UserDefaults::standard();
    auto& client = *client_;
    // Created before the configuration cache, which is given this pointer.
    identity_ = std::make_shared<SiteIdentity>(bundle, client, defaults);
    siteConfigCache_ = std::make_shared<SiteConfigCache>(bundle, client, defaults, identity_);
    remoteSettings_ = std::make_shared<RemoteSettings>(bundle, client, defaults);
    loading_ = std::make_shared<LoadingAnimation>(bundle, client, defaults);
    // Must exist before currentUser_, which takes the same pointer; created later, it would be
    // handed over as null.
    push_ = std::make_shared<PushClient>(bundle, client, defaults);
    statistics_ = std::make_shared<StatisticsReporter>(bundle, client, foundation::Keychain::shared());
    currentUser_ = std::make_shared<CurrentUserService>(client, push_);
    wechat_ = std::make_shared<WechatLogin>(bundle, client);
    uploader_ = std::make_shared<FileUploader>(client);
    share_ = std::make_shared<ShareConfiguration>(bundle, client, defaults);
}

net::SimpleClient& ConfigService::client() { return *client_; }

void ConfigService::setupEnvironment(const Environment& environment) {
    auto host = identity_->chooseApiHost();
    if (!host) return;
    // Set before the services start, so that their first requests can already use the chosen host.
    // Without a host neither step happens.
    setApiHost(*host);
    startServices(environment);
}

void ConfigService::startServices(const Environment& environment) {
    fetchGeneralAppConfig();
    fetchAppConfig(adConfigPath);
    fetchAppConfig(noticeConfigPath);
    // Nothing here waits for the configuration: the completion ignores what it is given.
    fetchSitePublicInfo([](std::shared_ptr<const SiteConfig>) {});
    fetchLoadingConfig();
    reportInstallAndActive();
    startUsageStatistics(environment.usageStatistics);
}

std::string ConfigService::firstURLScheme() { return WechatLogin::firstURLScheme(foundation::Bundle::main()); }

std::vector<std::string> ConfigService::defaultShareIds() {
    return ShareConfiguration::defaultShareIds(foundation::Bundle::main());
}

void ConfigService::setupBanner(QVViewController& screen) { PoweredByBanner::setupBanner(screen); }

void ConfigService::openGeneralAppLink(QVViewController& screen) { PoweredByBanner::openGeneralAppLink(screen); }

}  // namespace QVSite
