#include "QVSite/ConfigService.h"
#include "QVSite/Hosts.h"
#include "foundation/Bundle.h"
#include "foundation/Dates.h"
#include "foundation/Keychain.h"
#include "kits/UsageStatistics.h"

namespace QVSite {

namespace {

// The install marker's value.
constexpr const char* kInstalled = "install";

}  // namespace

void ConfigService::reportInstallAndActive() {
    auto siteId = foundation::Bundle::main().infoString("QVSiteId");
    if (!siteId) return;
    auto& keychain = foundation::Keychain::shared();
    std::string markerKey = *siteId + installMarkerSuffix;
    if (keychain.load(markerKey) != kInstalled) {
        // A marker that cannot be stored means the install is reported again next time.
        keychain.save(markerKey, kInstalled);
        sendStatPing("new_ios_site", *siteId);
        sendStatPing("total_ios_site", "new");
    }
    if (isFirstActiveToday()) {
        sendStatPing("active_ios_site", *siteId);
        sendStatPing("total_ios_site", "active");
    }
}

bool ConfigService::isFirstActiveToday() {
    std::string today = foundation::Dates::localDayString(foundation::Dates::nowSeconds());
    auto& keychain = foundation::Keychain::shared();
    // Any other stored day counts as new, also one after today (a clock set back).
    if (keychain.load(activeLatestKey) == today) return false;
    keychain.save(activeLatestKey, today);
    return true;
}

void ConfigService::sendStatPing(const std::string& traceId, const std::string& traceKey) {
    net::SimpleRequest request;
    // Always the production statistics host, whichever API host is in force.
    request.url = std::string("https://") + Hosts::statsHost + "/newInc";
    request.query = {{"traceId", traceId}, {"traceKey", traceKey}};
    client().get(std::move(request), [](const net::SimpleReply&) {});
}

void ConfigService::startUsageStatistics() {
    auto& bundle = foundation::Bundle::main();
    kits::UsageStatistics::setLogEnabled(true);
    kits::UsageStatistics::Configuration configuration;
    configuration.appKey = bundle.infoString("QVStatisticsAppKey").value_or("");
    if (auto siteId = bundle.infoString("QVSiteId")) configuration.channelId = "siteId_" + *siteId;
    kits::UsageStatistics::start(configuration);
}

}  // namespace QVSite
