#pragma once

#include <memory>
#include <string>

#include "foundation/Bundle.h"
#include "foundation/Keychain.h"
#include "kits/UsageStatistics.h"
#include "QVSite/Services/ApiConnection.h"
#include "net/SimpleClient.h"

namespace QVSite {

// Start-up's install and daily-activity pings to the statistics host, with their markers in
// the keychain, and the usage-statistics client.
class StatisticsReporter : public std::enable_shared_from_this<StatisticsReporter> {
public:
    // Keychain item of the last day reported as active ("yyyyMMdd"); the install marker is the
    // site id followed by installMarkerSuffix.
    inline static const std::string activeLatestKey = "ActiveLatest";
    inline static const std::string installMarkerSuffix = "_install";

    StatisticsReporter(foundation::Bundle& bundle, std::shared_ptr<ApiConnection> api, foundation::Keychain& keychain);

    // The install and first-activity-of-the-day pings. Main thread.
    void reportInstallAndActive();
    // Starts the usage-statistics client: logging on, the bundle's application key, and the
    // channel "siteId_" + the site id when the bundle has one.
    void startUsageStatistics(kits::UsageStatistics& client);

private:
    // True when today (local time, by the wall clock) was not yet recorded as a reported day,
    // recording it.
    bool isFirstActiveToday();
    void sendStatPing(const std::string& traceId, const std::string& traceKey);

    foundation::Bundle& bundle_;
    std::shared_ptr<ApiConnection> api_;
    foundation::Keychain& keychain_;
};

}  // namespace QVSite
