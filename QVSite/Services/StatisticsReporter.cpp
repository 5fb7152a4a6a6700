#include "QVSite/Services/StatisticsReporter.h"

#include "QVSite/App/Hosts.h"
#include "foundation/Dates.h"
#include "kits/UsageStatistics.h"

namespace QVSite {

namespace {

// The install marker's value.
constexpr const char* kInstalled = "install";

}  // namespace

StatisticsReporter::StatisticsReporter(foundation::Bundle& bundle, std::shared_ptr<ApiConnection> api,
                                       foundation::Keychain& keychain)
    : bundle_(bundle), api_(std::move(api)), keychain_(keychain) {}

void StatisticsReporter::reportInstallAndActive() {
    auto siteId = bundle_.infoString("QVSiteId");
    if (!siteId) return;
    std::string markerKey = *siteId + installMarkerSuffix;
    if (keychain_.load(markerKey) != kInstalled) {
        // A marker that cannot be stored means the install is reported again next time.
        keychain_.save(markerKey, kInstalled);
        sendStatPing("new_ios_site", *siteId);
        sendStatPing("total_ios_site", "new");
    }
    if (isFirstActiveToday()) {
        sendStatPing("active_ios_site", *siteId);
        sendStatPing("total_ios_site", "active");
    }
}

bool StatisticsReporter::isFirstActiveToday() {
    std::string today = foundation::Dates::localDayString(foundation::Dates::nowSeconds());
    // Any other stored day counts as new, also one after today (a clock set back).
    if (keychain_.load(activeLatestKey) == today) return false;
    keychain_.save(activeLatestKey, today);
    return true;
}

void StatisticsReporter::sendStatPing(const std::string& traceId, const std::string& traceKey) {
    net::SimpleRequest request;
    // Always the production statistics host, whichever API host is in force.
    request.url = std::string("https://") + Hosts::statsHost + "/newInc";
    request.query = {{"traceId", traceId}, {"traceKey", traceKey}};
    api_->client().get(std::move(request), [](const net::SimpleReply&) {});
}

void StatisticsReporter::startUsageStatistics(kits::UsageStatistics& client) {
    client.setLogEnabled(true);
    kits::UsageStatistics::Configuration configuration;
    configuration.appKey = bundle_.infoString("QVStatisticsAppKey").value_or("");
    if (auto siteId = bundle_.infoString("QVSiteId")) configuration.channelId = "siteId_" + *siteId;
    client.start(configuration);
}

}  // namespace QVSite
