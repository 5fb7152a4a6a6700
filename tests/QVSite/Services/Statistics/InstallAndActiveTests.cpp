/*
 * Checks what a start-up reports to the statistics host and how it avoids reporting twice. Two
 * keychain entries steer it: a marker for the install, and the local date of the last activity
 * report. Each test sets the clock, and where needed the markers, starts up, and compares the
 * pings that reached the fake statistics API with those expected. The time zone is fixed for each
 * test because the day changes at local midnight. The last test covers the separate usage
 * statistics client, which takes its key and channel from the bundle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/Services/ConfigService.h"
#include "QVSite/App/Hosts.h"
#include "QVSite/Services/Push/ServiceCallTest.h"
#include "dispatch/MainQueue.h"
#include "dispatch/WallClock.h"
#include "foundation/Bundle.h"
#include "foundation/Console.h"
#include "foundation/Keychain.h"
#include "support/ScratchBundle.h"
#include "support/TemporaryHome.h"
#include "support/app/FakePlatform.h"
#include "support/app/FakeStatsApi.h"
#include "support/app/TestEnvironment.h"

using QVSite::ConfigService;
using testsupport::FakeStatsApi;
using Ping = FakeStatsApi::Ping;

namespace {

// 2024-03-01 23:59:59 in a zone eight hours east of UTC; one second later it is 2 March there.
constexpr double kLastSecondOfMarch1 = 1709308799;

// Puts the process in a time zone while it lives, and the zone before back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // Copied into a string at once, since the text getenv points to may change with the setenv
        // that follows.
        if (const char* tz = std::getenv("TZ")) previous_ = tz;
        setenv("TZ", zone, 1);
        // Makes the C library take over the new TZ; localtime_r, for one, needn't look at the
        // variable by itself.
        tzset();
    }
    ~ScopedTimeZone() {
        // An unset TZ must be unset again and not set to empty text, which would mean UTC instead
        // of the system's zone.
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // A copy would put the old zone back a second time, perhaps while another zone is meant to be
    // in force.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

struct StatisticsTest : service_test::ServiceCallTest {
    // Starts up at now and notes how many pings that start-up sent.
    void startUpAt(double now) {
        setNow([now] { return now; });
        // The difference is taken right after the call returns, with no waiting: requests are
        // counted as they start, not when they are answered.
        size_t before = started.countContaining("/newInc");
        service().reportInstallAndActive();
        pingsSent = started.countContaining("/newInc") - before;
    }
    static std::optional<std::string> item(const std::string& key) { return foundation::Keychain::shared().load(key); }
    // The pings after the first `from`, once `count` of them have arrived; the last start-up sent
    // exactly that many (the engine saw every call as it started).
    std::vector<Ping> pingsAfter(size_t from, size_t count) {
        // This check finds surplus pings straight away, while the wait below ends as soon as
        // enough have arrived and wouldn't notice one still on its way.
        EXPECT_EQ(pingsSent, count);
        EXPECT_TRUE(waitFor([&] { return stats.pings().size() >= from + count; }));
        auto all = stats.pings();
        // The clamp keeps the start inside the list if the wait gave up with fewer than `from`
        // pings there.
        return std::vector<Ping>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
    }

    // POSIX zone texts count hours west of UTC, so -8 means eight hours east. In UTC,
    // kLastSecondOfMarch1 is 15:59:59, and one second later would still be 1 March.
    ScopedTimeZone zone{"CST-8"};
    size_t pingsSent = 0;
    FakeStatsApi stats{platform};
};

// Takes the list by value, so the caller's order stays as it was.
std::vector<Ping> sorted(std::vector<Ping> pings) {
    std::sort(pings.begin(), pings.end());
    return pings;
}

const std::vector<Ping> kInstallPings = {{"new_ios_site", "10001"}, {"total_ios_site", "new"}};
const std::vector<Ping> kActivePings = {{"active_ios_site", "10001"}, {"total_ios_site", "active"}};

}  // namespace

TEST_F(StatisticsTest, TheInstallIsReportedOnceAndActivityOncePerLocalDay) {
    struct StartUp {
        const char* name;
        double now;
        std::vector<Ping> pings;
        std::string activeLatest;
    };
    // The very first start-up owes both reports: two install pings and two activity pings, four in
    // all.
    std::vector<Ping> first = kInstallPings;
    first.insert(first.end(), kActivePings.begin(), kActivePings.end());
    // The rows build on each other, as the markers stay in the keychain from one start-up to the
    // next; don't reorder them. The last one sets the clock from 2 March back to 26 February (2024
    // has a 29 February) and expects a report, so the stored day is tested for being different,
    // not for being earlier.
    const StartUp startUps[] = {
        {"first start-up", kLastSecondOfMarch1, first, "20240301"},
        {"an hour earlier the same day", kLastSecondOfMarch1 - 3600, {}, "20240301"},
        {"local midnight", kLastSecondOfMarch1 + 1, kActivePings, "20240302"},
        {"the same moment again", kLastSecondOfMarch1 + 1, {}, "20240302"},
        {"clock set back five days", kLastSecondOfMarch1 + 1 - 5 * 86400, kActivePings, "20240226"},
    };
    for (const auto& s : startUps) {
        SCOPED_TRACE(s.name);
        size_t before = stats.pings().size();
        startUpAt(s.now);
        // Each pair goes out in order; the server may see parallel requests in any order.
        EXPECT_EQ(sorted(pingsAfter(before, s.pings.size())), sorted(s.pings));
        EXPECT_EQ(item("10001_install"), "install");
        EXPECT_EQ(item("ActiveLatest"), s.activeLatest);
    }
}

TEST_F(StatisticsTest, AnInstallMarkerWithAnyOtherValueIsReportedAgainAndRewritten) {
    // The three values show that the marker must match "install" exactly: longer text, empty text
    // and other capitals all count as not reported.
    for (const char* value : {"installed", "", "INSTALL"}) {
        SCOPED_TRACE(std::string("marker '") + value + "'");
        auto& keychain = foundation::Keychain::shared();
        keychain.save("10001_install", value);
        // Today's date is already stored, so no activity is due and the two pings left can only be
        // the install's.
        keychain.save("ActiveLatest", "20240301");
        size_t before = stats.pings().size();
        startUpAt(kLastSecondOfMarch1);
        EXPECT_EQ(sorted(pingsAfter(before, 2)), sorted(kInstallPings));
        EXPECT_EQ(item("10001_install"), "install");
    }
}

TEST_F(StatisticsTest, WithoutASiteIdNothingIsSentAndNoMarkerChanges) {
    // An old date, so that activity would be due if there were a site id; the unchanged value then
    // shows that the start-up left the marker alone.
    foundation::Keychain::shared().save("ActiveLatest", "20000101");
    testsupport::ScratchBundle bundle({{"QVSiteId", std::nullopt}});
    startUpAt(kLastSecondOfMarch1);
    // With a count of 0 the wait is over at once; what proves that nothing was sent is the
    // comparison with pingsSent.
    EXPECT_TRUE(pingsAfter(0, 0).empty());
    EXPECT_EQ(item("ActiveLatest"), "20000101");
    EXPECT_FALSE(item("10001_install"));
}

TEST_F(StatisticsTest, PingsGoToTheStatisticsHostAlsoWithTheTestApiHost) {
    service().apiConnection().setHost(QVSite::Hosts::testApiHost);
    startUpAt(kLastSecondOfMarch1);
    // A fresh keychain makes install and activity due together, 2 + 2 pings. The assertion also
    // ensures that the loop below has requests to look at.
    ASSERT_EQ(pingsAfter(0, 4).size(), 4u);
    for (const auto& request : platform.requests()) {
        if (request.path != "/newInc") continue;
        EXPECT_EQ(request.host, QVSite::Hosts::statsHost);
        EXPECT_EQ(request.scheme, "https");
        EXPECT_EQ(request.method, "GET");
    }
}

TEST_F(StatisticsTest, TheUsageStatisticsClientStartsWithTheBundlesKeyAndTheSiteChannel) {
    struct Case {
        const char* name;
        bool hasSiteId;
        std::optional<std::string> channel;
    };
    const Case cases[] = {
        {"with a site id", true, "siteId_10001"},
        {"without a site id", false, std::nullopt},
    };
    // Read before the loop swaps the bundle. Both cases expect this same key, so a missing site id
    // affects the channel but not the start of the client.
    auto key = foundation::Bundle::main().infoString("QVStatisticsAppKey");
    ASSERT_TRUE(key);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each pass, so that a client started in the first one doesn't make the second
        // look started.
        testsupport::TestEnvironment environment;
        std::optional<testsupport::ScratchBundle> bundle;
        if (!c.hasSiteId)
            bundle.emplace(std::map<std::string, std::optional<foundation::PlistValue>>{{"QVSiteId", std::nullopt}});
        // Must be in place before the client starts, to catch what is printed then. Logging is on,
        // yet the app key may not appear in it.
        foundation::Console::Capture console;
        service().statisticsReporter().startUsageStatistics(environment.usageStatistics);
        ASSERT_TRUE(environment.usageStatistics.isStarted());
        EXPECT_TRUE(environment.usageStatistics.isLogEnabled());
        auto configuration = environment.usageStatistics.configuration();
        EXPECT_EQ(configuration->appKey, *key);
        EXPECT_EQ(configuration->channelId, c.channel);
        EXPECT_FALSE(console.contains(*key));
    }
    // Starting the client in either case sends no request.
    EXPECT_EQ(started.urls(), std::vector<std::string>{});
}
