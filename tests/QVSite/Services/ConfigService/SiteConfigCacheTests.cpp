/*
 * Checks where the service takes the site configuration from and what may replace it. It looks
 * first at the object it holds in memory, then at the reply an earlier run stored, then at the
 * bundled default. A fetch replaces both the object and the stored text, but only when it succeeds
 * and its data member is an object; otherwise the completion gets null and both stay. The
 * fixture's fetch() turns that completion into a return value for the tests. The last test reads
 * the configuration over and over while twelve replies arrive.
 */
#include <functional>
#include <memory>
#include <vector>

#include "ConfigServiceFixture.h"
#include "foundation/Console.h"
#include "support/IoWait.h"
#include "support/app/FakeSiteApi.h"

namespace configtests {
namespace {

using QVSite::SiteConfig;
using testsupport::FakeSiteApi;

class SiteConfigCacheTest : public ConfigServiceTest {
protected:
    // Fetches once and answers what the completion received.
    std::shared_ptr<const SiteConfig> fetch() {
        // Kept apart from received, because null is a proper answer here: a failed fetch still
        // calls the completion, with null.
        bool called = false;
        std::shared_ptr<const SiteConfig> received;
        service().fetchSitePublicInfo([&](std::shared_ptr<const SiteConfig> config) {
            EXPECT_TRUE(dispatch::MainQueue::shared().isMainThread());
            called = true;
            received = std::move(config);
        });
        // The completion comes on the main thread, the one waiting here, so the wait has to let
        // the main queue run while it polls.
        EXPECT_TRUE(waitFor([&] { return called; }));
        return received;
    }

    FakeSiteApi api{platform};
};

TEST_F(SiteConfigCacheTest, BeforeAnyFetchTheBundledDefaultIsBuiltOnceAndKept) {
    auto first = service().siteConfig();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->themeColor, "#1DADEA");
    EXPECT_EQ(first->subColor, "#FFFFFF");
    EXPECT_EQ(first->navType, "t1");
    ASSERT_EQ(first->navItems.size(), 4u);
    EXPECT_EQ(first->navItems[2]->link, "quovanta://live:");
    EXPECT_EQ(first->navItems[0]->icon, "\uf015");

    // The second call hands out the same object without reading the stores again.
    defaults().set(QVSite::SiteConfigCache::siteConfigKey, FakeSiteApi::publicInfoReply("#000000", "", "t5", {}));
    // Compares pointers, not contents: callers share one configuration object until a fetch
    // replaces it.
    EXPECT_EQ(service().siteConfig(), first);
    // Reading the configuration does not start a fetch, even when nothing but the bundle is there
    // to read.
    EXPECT_EQ(started.urls(), std::vector<std::string>{});
}

TEST_F(SiteConfigCacheTest, TheStoredReplyOfAnEarlierRunComesBeforeTheBundle) {
    defaults().set(QVSite::SiteConfigCache::siteConfigKey,
                   FakeSiteApi::publicInfoReply("#222222", "#eeeeee", "t6", {{"a", "https://a.example", "\uf007"}}));
    auto config = service().siteConfig();
    EXPECT_EQ(config->themeColor, "#222222");
    EXPECT_EQ(config->navType, "t6");
    // One item, not the bundle's four: a stored reply takes the place of the default and is not
    // merged with it.
    ASSERT_EQ(config->navItems.size(), 1u);
    EXPECT_EQ(config->navItems[0]->title, "a");
}

TEST_F(SiteConfigCacheTest, StoredTextThatDoesNotParseGivesTheEmptyConfiguration) {
    // Cut off in the middle, as no complete reply would be. Being present is enough to keep the
    // bundle out: falling back would give the navigation type t1 instead of empty text.
    defaults().set(QVSite::SiteConfigCache::siteConfigKey, "{\"data\":");
    auto config = service().siteConfig();
    EXPECT_EQ(config->themeColor, "");
    EXPECT_EQ(config->navType, "");
    EXPECT_TRUE(config->navItems.empty());
}

TEST_F(SiteConfigCacheTest, AnUnusableBundleGivesTheEmptyConfiguration) {
    // The other tests pass configWithDefault() here. With nothing in its place and nothing stored,
    // no source is left, and the caller still gets an object rather than null.
    ScopedBundle bundle(std::nullopt);
    auto config = service().siteConfig();
    EXPECT_EQ(config->navType, "");
    EXPECT_TRUE(config->navItems.empty());
}

TEST_F(SiteConfigCacheTest, AFetchReplacesTheCacheAndTheStoredReply) {
    // Loads the bundled default into memory first, so that the fetch has a cached object to
    // replace.
    auto before = service().siteConfig();
    const std::string reply = FakeSiteApi::publicInfoReply("#101010", "#202020", "t5",
                                                           {{"首页", "https://demo.quovanta.example/", "\uf015"}});
    api.setPublicInfo(200, reply);
    // Set up before the fetch so that the line printed for the request is caught.
    foundation::Console::Capture console;

    auto received = fetch();
    ASSERT_TRUE(received);
    EXPECT_NE(received, before);
    // The completion and later readers get the very same object, so a screen may keep either one.
    EXPECT_EQ(service().siteConfig(), received);
    EXPECT_EQ(received->themeColor, "#101010");
    EXPECT_EQ(received->navType, "t5");
    // A missing entry is read as JSON null, which makes the comparison fail plainly instead of
    // throwing on an absent value.
    EXPECT_EQ(nlohmann::json::parse(defaults().string(QVSite::SiteConfigCache::siteConfigKey).value_or("null")),
              nlohmann::json::parse(reply));
    EXPECT_TRUE(console.contains("ajax "));

    auto requests = platform.requests();
    // The siteConfig() calls before and after the fetch sent nothing of their own.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].scheme, "https");
    EXPECT_EQ(requests[0].host, QVSite::Hosts::webHost);
    EXPECT_EQ(requests[0].queryItem("site_id"), std::string("10001"));
    EXPECT_EQ(requests[0].header("User-Agent"), std::string("QVNativeNav/1.0 DivivivodIVOdez/1.4"));

    // A new run starts from the stored reply.
    renewService();
    EXPECT_EQ(service().siteConfig()->themeColor, "#101010");
}

TEST_F(SiteConfigCacheTest, TheTestApiHostSendsTheRequestToTheTestWebHost) {
    // Only the API host is set. The web host this request goes to follows from it, so the two
    // cannot point at different environments.
    service().apiConnection().setHost(QVSite::Hosts::testApiHost);
    ASSERT_TRUE(fetch());
    EXPECT_EQ(platform.requests().at(0).host, QVSite::Hosts::testWebHost);
}

struct KeepCase {
    const char* name;
    int status;
    std::string body;
};

class SiteConfigKeepTest : public SiteConfigCacheTest, public testing::WithParamInterface<KeepCase> {};

TEST_P(SiteConfigKeepTest, AReplyWithoutAConfigurationObjectChangesNothing) {
    const std::string stored = FakeSiteApi::publicInfoReply("#abcdef", "#fedcba", "t2", {});
    defaults().set(QVSite::SiteConfigCache::siteConfigKey, stored);
    // Loads the stored reply into memory before the fetch. Afterwards neither this object nor the
    // text behind it may have changed.
    auto before = service().siteConfig();
    api.setPublicInfo(GetParam().status, GetParam().body);

    EXPECT_EQ(fetch(), nullptr);
    EXPECT_EQ(service().siteConfig(), before);
    EXPECT_EQ(defaults().string(QVSite::SiteConfigCache::siteConfigKey), stored);
}

// The data member has to be an object: missing, text, an array or null all count as no
// configuration. ServerError carries a well-formed reply with type t4 and is refused for its
// status 500 alone.
INSTANTIATE_TEST_SUITE_P(Cases, SiteConfigKeepTest,
                         testing::Values(KeepCase{"DataMissing", 200, R"({"code":1,"msg":"no site"})"},
                                         KeepCase{"DataText", 200, R"({"data":"t4"})"},
                                         KeepCase{"DataArray", 200, R"({"data":[{"nav":{}}]})"},
                                         KeepCase{"DataNull", 200, R"({"data":null})"},
                                         KeepCase{"NotJson", 200, "<html></html>"},
                                         KeepCase{"ServerError", 500, FakeSiteApi::publicInfoReply("#1", "", "t4", {})},
                                         KeepCase{"Refused", 403, R"({"msg":"forbidden"})"}),
                         [](const testing::TestParamInfo<KeepCase>& info) { return info.param.name; });

TEST_F(SiteConfigCacheTest, TheFixedUserAgentAndSiteIdAreWhatThePlatformChecks) {
    // The fake platform refuses a wrong site id: a bundle with another id gets nothing.
    std::string plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>QVSiteId</key><string>999</string></dict></plist>)";
    // Only the property list differs from the usual bundle; the default configuration stays in
    // place.
    ScopedBundle bundle(configWithDefault(), plist);
    // The request was sent and refused, so the completion does run, with null. With no site id at
    // all, as in the next test, it does not run.
    EXPECT_EQ(fetch(), nullptr);
    EXPECT_EQ(platform.requests().at(0).queryItem("site_id"), std::string("999"));
}

TEST_F(SiteConfigCacheTest, WithoutASiteIdNothingIsSentAndTheCompletionIsNotCalled) {
    std::string plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleDisplayName</key><string>No site</string></dict></plist>)";
    ScopedBundle bundle(configWithDefault(), plist);
    bool called = false;
    // The fixture's fetch() cannot be used here, because it would wait for a completion that does
    // not come. Callers of the service must not count on one either when the bundle has no site
    // id.
    service().fetchSitePublicInfo([&](auto) { called = true; });
    dispatch::MainQueue::shared().drain();
    EXPECT_FALSE(called);
    EXPECT_EQ(started.urls(), std::vector<std::string>{});
}

TEST_F(SiteConfigCacheTest, ReadsOnTheMainThreadWhileRepliesLandSeeOnlyWholeConfigurations) {
    // Each reply's theme colour names its navigation type, so a torn or half-built
    // configuration shows as a mismatch. Twelve replies go through every type and every
    // item count.
    constexpr int kReplies = 12;
    // Atomic because the route handler does not run in step with the test's own thread. Each
    // request takes its own number from it.
    std::atomic<int> served{0};
    platform.route(QVSite::Hosts::webHost, "GET", "/site/ajax-site-public-info",
                   [&](const testsupport::CapturedRequest&, testsupport::FakeReply& reply) {
                       int n = served++;
                       // Request numbers run from 0 to 11, so the types t1 to t6 come round twice
                       // while the item count cycles from 1 to 4. Number 7, for example, gives t2
                       // (7 % 6 = 1) with four items (7 % 4 = 3), each titled t2, and the colour
                       // #t2.
                       std::string type = "t" + std::to_string(1 + n % 6);
                       std::vector<FakeSiteApi::NavEntry> items;
                       for (int i = 0; i <= n % 4; ++i) items.push_back({type, "https://x.example/" + type, "\uf015"});
                       reply.body = FakeSiteApi::publicInfoReply("#" + type, "#000000", type, items);
                   });
    // Every answer is counted, failures with their cause, so a failed reply ends the wait at
    // once and says why. A few calls are in flight at a time, as screens make them, rather than
    // a burst of twelve TLS handshakes at one fixture server.
    constexpr int kInFlight = 3;
    foundation::Console::Capture console;
    // Plain integers are enough for these counters, because the completions run on the main
    // thread, as does the loop that reads them.
    int asked = 0;
    int answered = 0;
    int whole = 0;
    // Kept in a named std::function so that a completion can start the next call. Three calls open
    // the run and each answer starts one more until twelve have been asked, so no more than three
    // are under way at once. Everything is captured by reference, so these locals must outlive the
    // last answer.
    std::function<void()> ask = [&] {
        ++asked;
        service().fetchSitePublicInfo([&](auto config) {
            ++answered;
            // A failed fetch answers with null and counts as answered but not as whole.
            whole += config ? 1 : 0;
            if (asked < kReplies) ask();
        });
    };
    for (int i = 0; i < kInFlight; ++i) ask();

    auto bundled = service().siteConfig();
    int reads = 0;
    bool consistent = true;
    dispatch::MainQueue::shared().runUntilSeconds(
        [&] {
            auto config = service().siteConfig();
            ++reads;
            // The bundled default does not follow the naming rule, with colour #1DADEA and type
            // t1, so reads that still return it are left out of the check.
            if (config != bundled) {
                consistent = consistent && config->themeColor == "#" + config->navType;
                for (const auto& item : config->navItems) consistent = consistent && item->title == config->navType;
            }
            // The predicate is run again and again between the completions, which makes each pass
            // a read at a different moment of the run.
            return answered == kReplies;
        },
        2 * testsupport::ioTimeoutSeconds);
    ASSERT_EQ(answered, kReplies);
    std::string failures;
    for (const auto& line : console.lines())
        if (line.rfind("site public info not fetched", 0) == 0) failures += line + "\n";
    EXPECT_EQ(whole, kReplies) << failures;
    EXPECT_TRUE(consistent);
    // More reads than replies shows that the loop did read between arrivals and did not merely see
    // the last configuration.
    EXPECT_GT(reads, kReplies);
}

}  // namespace
}  // namespace configtests
