#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "QVSite/Services/ConfigService/ConfigServiceFixture.h"
#include "QVSite/Services/ConfigService.h"
#include "QVSite/App/Hosts.h"
#include "dispatch/MainQueue.h"
#include "dispatch/WallClock.h"
#include "foundation/Dates.h"
#include "foundation/Keychain.h"
#include "foundation/UserDefaults.h"
#include "net/HttpEngine.h"
#include "support/IoWait.h"
#include "support/app/FakeAppConfigApi.h"
#include "support/app/FakePlatform.h"
#include "support/app/FakeSiteApi.h"
#include "support/app/FakeStatsApi.h"

namespace {

using QVSite::ConfigService;
using testsupport::FakeAppConfigApi;
using testsupport::FakeSiteApi;

class StartupEnvironmentTest : public configtests::ConfigServiceTest {
protected:
    FakeSiteApi site{platform};
    FakeAppConfigApi appConfig{platform};
    testsupport::FakeStatsApi stats{platform};
};

TEST_F(StartupEnvironmentTest, FirstStartFetchesEverySettingOnceAndKeepsWhatThePlatformSaid) {
    site.setGeneralApp(200, FakeSiteApi::generalAppReply("", "https://demo.quovanta.example/home"));
    site.setPublicInfo(200, FakeSiteApi::publicInfoReply("#123456", "#654321", "t4",
                                                         {{"首页", "https://demo.quovanta.example/", "\uf015"}}));
    auto& service = this->service();
    // A fixed day for the activity marker.
    const double now = 1'700'000'000;
    dispatch::ScopedWallClock wallClock(now);
    auto& defaults = foundation::UserDefaults::standard();
    auto bundled = service.siteConfig();

    service.setupEnvironment(environment);
    EXPECT_EQ(service.apiConnection().host(), QVSite::Hosts::apiHost);

    ASSERT_TRUE(testsupport::waitFor([&] {
        return defaults.contains(QVSite::SiteIdentity::siteUrlKey) && service.siteConfig() != bundled &&
               defaults.contains(QVSite::RemoteSettings::remoteAdKey) &&
               defaults.contains(QVSite::RemoteSettings::remoteNoticeKey) && appConfig.gifDownloads() == 1 &&
               defaults.contains(FakeAppConfigApi::gifUrl()) && stats.pings().size() == 4;
    }));

    // The start-up sends its fetches in its fixed order; the statistics pings follow them.
    {
        const auto started = this->started.urls();
        const std::string api = "https://" + std::string(QVSite::Hosts::apiHost);
        const std::vector<std::string> firstFive = {
            api + "/app/10001/general-app",
            api + "/app/config/ad/10001",
            api + "/app/config/notice/10001",
            "https://" + std::string(QVSite::Hosts::webHost) + "/site/ajax-site-public-info?site_id=10001",
            api + "/app/config/loading/10001",
        };
        ASSERT_GE(started.size(), firstFive.size());
        EXPECT_EQ(std::vector<std::string>(started.begin(), started.begin() + 5), firstFive);
        const auto firstPing = std::find_if(started.begin(), started.end(), [](const std::string& url) {
            return url.find("/newInc") != std::string::npos;
        });
        EXPECT_GE(firstPing - started.begin(), 5);
    }

    // Every request the start-up sends, each once. The fetches run on parallel connections,
    // so the order they reach the platform in is not theirs to keep; the stats pings, which
    // the fixture records in arrival order too, are compared as a set for the same reason.
    using Seen = std::tuple<std::string, std::string, std::string>;  // host, path, query
    std::vector<Seen> seen;
    for (const auto& r : platform.requests()) {
        EXPECT_EQ(r.method, "GET") << r.path;
        EXPECT_EQ(r.scheme, "https") << r.path;
        seen.emplace_back(r.host, r.path, r.query);
    }
    const std::string api = QVSite::Hosts::apiHost;
    const std::string web = QVSite::Hosts::webHost;
    const std::string statsHost = QVSite::Hosts::statsHost;
    std::vector<Seen> expected = {
        {api, "/app/10001/general-app", ""},
        {api, "/app/config/ad/10001", ""},
        {api, "/app/config/notice/10001", ""},
        {web, "/site/ajax-site-public-info", "site_id=10001"},
        {api, "/app/config/loading/10001", ""},
        {web, FakeAppConfigApi::gifPath(), ""},
        {statsHost, "/newInc", "traceId=new_ios_site&traceKey=10001"},
        {statsHost, "/newInc", "traceId=total_ios_site&traceKey=new"},
        {statsHost, "/newInc", "traceId=active_ios_site&traceKey=10001"},
        {statsHost, "/newInc", "traceId=total_ios_site&traceKey=active"},
    };
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);

    // What the run leaves behind: the site URL and both whole replies in user defaults...
    EXPECT_EQ(service.siteUrl(), "https://demo.quovanta.example/home");
    EXPECT_TRUE(defaults.contains(QVSite::SiteIdentity::generalAppKey));
    EXPECT_EQ(nlohmann::json::parse(
                  defaults.string(QVSite::SiteConfigCache::siteConfigKey).value_or("null"))["data"]["theme"]["color-t"],
              "#123456");
    EXPECT_EQ(service.siteConfig()->navType, "t4");
    // ...the install marker and today's activity in the keychain...
    auto& keychain = foundation::Keychain::shared();
    EXPECT_EQ(keychain.load("10001" + QVSite::StatisticsReporter::installMarkerSuffix), std::string("install"));
    EXPECT_EQ(keychain.load(QVSite::StatisticsReporter::activeLatestKey), foundation::Dates::localDayString(now));
    // ...and the statistics client running on the site's channel.
    ASSERT_TRUE(environment.usageStatistics.configuration());
    EXPECT_EQ(environment.usageStatistics.configuration()->channelId, std::string("siteId_10001"));
}

}  // namespace
