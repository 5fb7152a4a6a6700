/*
 * Checks what a fetch of the general settings leaves in the user defaults: the site URL, and the
 * reply text under the general-app key. The tests script the fake site API, let the service send
 * its request through the fake platform, and poll the stores for the outcome.
 * fetchGeneralAppConfig() takes no completion, so a recognisable later reply, once stored, serves
 * as the sign that earlier ones were handled. The last test covers which host is asked and what
 * happens when the bundle names no site id.
 */
#include <atomic>

#include "ConfigServiceFixture.h"
#include "support/app/FakeSiteApi.h"

namespace configtests {
namespace {

using testsupport::FakeSiteApi;

// The stored general settings, parsed; null when none are stored.
nlohmann::json storedGeneralApp() {
    // Parsing with exceptions off turns malformed text into a discarded value, so a waitFor
    // predicate polling this sees no match instead of throwing out of the test.
    auto text = foundation::UserDefaults::standard().string(QVSite::SiteIdentity::generalAppKey);
    return text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
}

// One scripted reply and the site URL it must leave behind. An absent expected means the key must
// not exist at all, so it fits only cases that also leave before absent.
struct StoreCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    int status;
    std::string body;
    std::optional<std::string> before;    // "SiteUrl" stored before the fetch
    std::optional<std::string> expected;  // "SiteUrl" after the reply
};

class GeneralSettingsTest : public ConfigServiceTest, public testing::WithParamInterface<StoreCase> {
protected:
    FakeSiteApi api{platform};
};

TEST_P(GeneralSettingsTest, StoresTheSiteUrlTheReplyNames) {
    const StoreCase& c = GetParam();
    // Seeded before the fetch, so a case that keeps the old address shows that the reply did not
    // touch it.
    if (c.before) defaults().set(QVSite::SiteIdentity::siteUrlKey, *c.before);
    api.setGeneralApp(c.status, c.body);
    service().fetchGeneralAppConfig();
    ASSERT_TRUE(waitFor([&] { return api.generalAppServed() == 1; }));
    // Served is not yet received: the first reply is in and handled before the second request
    // goes, which on a busy machine could otherwise come back first and be overwritten by it.
    ASSERT_TRUE(testsupport::waitForTransfersToEnd());
    service().client().waitForHandledReplies();

    // A second reply that names no site URL: once it is stored, the first has been handled too.
    const std::string settle = R"({"private_domain":"","siteUrl":"","settle":true})";
    // The extra settle member sets this text apart from the replies of the BothEmpty cases.
    // Without it their first reply could satisfy the wait below, before the second one was
    // handled.
    api.setGeneralApp(200, settle);
    service().fetchGeneralAppConfig();
    // Compared as parsed JSON, so spacing and member order in the stored text do not matter.
    ASSERT_TRUE(waitFor([&] { return storedGeneralApp() == nlohmann::json::parse(settle); }));
    if (c.expected) {
        // Polled rather than read once, so the test does not depend on whether the URL is written
        // before or after the settings text.
        EXPECT_TRUE(waitFor([&] { return defaults().string(QVSite::SiteIdentity::siteUrlKey) == c.expected; }));
    } else {
        // Absence cannot be waited for. Draining runs the work already queued for the main thread,
        // so a store still pending there would show up before the check.
        dispatch::MainQueue::shared().drain();
        EXPECT_FALSE(defaults().contains(QVSite::SiteIdentity::siteUrlKey));
    }
    auto requests = platform.requests();
    // One request for the case's fetch and one for the settling fetch; a retry or a stray fetch
    // would make it more. The first is the one examined below.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].scheme, "https");
    EXPECT_EQ(requests[0].host, QVSite::Hosts::apiHost);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].query, "");
    EXPECT_TRUE(requests[0].body.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeneralSettingsTest,
    testing::Values(
        StoreCase{"PrivateDomainWins", 200,
                  FakeSiteApi::generalAppReply("https://own.example", "https://s.quovanta.example"), std::nullopt,
                  "https://own.example"},
        StoreCase{"SiteUrlWhenNoPrivateDomain", 200, FakeSiteApi::generalAppReply("", "https://s.quovanta.example"),
                  "https://old.quovanta.example", "https://s.quovanta.example"},
        StoreCase{"PrivateDomainNotText", 200, R"({"private_domain":12,"siteUrl":"https://s.quovanta.example"})",
                  std::nullopt, "https://s.quovanta.example"},
        StoreCase{"StoredAsGivenNotNormalised", 200, FakeSiteApi::generalAppReply("HTTPS://Own.Example/x/", ""),
                  std::nullopt, "HTTPS://Own.Example/x/"},
        StoreCase{"BothEmptyStoresNothing", 200, FakeSiteApi::generalAppReply("", ""), std::nullopt, std::nullopt},
        StoreCase{"BothEmptyKeepsTheOld", 200, FakeSiteApi::generalAppReply("", ""), "https://old.quovanta.example",
                  "https://old.quovanta.example"},
        StoreCase{"FailureKeepsTheOld", 500, FakeSiteApi::generalAppReply("https://own.example", ""),
                  "https://old.quovanta.example", "https://old.quovanta.example"},
        StoreCase{"NotJsonKeepsTheOld", 200, "<html>https://own.example</html>", "https://old.quovanta.example",
                  "https://old.quovanta.example"},
        // Only a web address the screens can open is a site URL.
        StoreCase{"ScriptUrlKeepsTheOld", 200, FakeSiteApi::generalAppReply("", "javascript:alert(1)"),
                  "https://old.quovanta.example", "https://old.quovanta.example"},
        StoreCase{"FileUrlStoresNothing", 200, FakeSiteApi::generalAppReply("file:///etc/passwd", ""), std::nullopt,
                  std::nullopt},
        StoreCase{"ABadPrivateDomainIsNotReplacedBySiteUrl", 200,
                  FakeSiteApi::generalAppReply("file:///etc/passwd", "https://s.quovanta.example"),
                  "https://old.quovanta.example", "https://old.quovanta.example"},
        StoreCase{"OtherSchemeKeepsTheOld", 200, FakeSiteApi::generalAppReply("ftp://own.example/", ""),
                  "https://old.quovanta.example", "https://old.quovanta.example"},
        StoreCase{"NoHostKeepsTheOld", 200, FakeSiteApi::generalAppReply("https:///path", ""),
                  "https://old.quovanta.example", "https://old.quovanta.example"},
        StoreCase{"NoSchemeKeepsTheOld", 200, FakeSiteApi::generalAppReply("own.example/x", ""),
                  "https://old.quovanta.example", "https://old.quovanta.example"},
        StoreCase{"PlainHttpIsStored", 200, FakeSiteApi::generalAppReply("http://own.example:8080/", ""), std::nullopt,
                  "http://own.example:8080/"}),
    [](const testing::TestParamInfo<StoreCase>& info) { return info.param.name; });

class GeneralAppStringTest : public ConfigServiceTest {
protected:
    FakeSiteApi api{platform};
};

TEST_F(GeneralAppStringTest, ASuccessfulReplyIsStoredWholeAndAFailedOneLeavesItAlone) {
    const std::string first = FakeSiteApi::generalAppReply("", "https://s.quovanta.example");
    api.setGeneralApp(200, first);
    service().fetchGeneralAppConfig();
    // No site URL is stored when this test starts, so its appearance marks the first reply as
    // handled. The next line reads the settings text without waiting, which relies on the service
    // having stored that text by the time the URL is visible.
    ASSERT_TRUE(waitFor([&] { return defaults().string(QVSite::SiteIdentity::siteUrlKey).has_value(); }));
    EXPECT_EQ(storedGeneralApp(), nlohmann::json::parse(first));

    api.setGeneralApp(502, R"({"siteUrl":"https://bad.example"})");
    service().fetchGeneralAppConfig();
    // The count runs over the whole test: the first fetch made it 1, so 2 means the 502 has been
    // served.
    ASSERT_TRUE(waitFor([&] { return api.generalAppServed() == 2; }));
    const std::string settle = FakeSiteApi::generalAppReply("", "https://third.quovanta.example");
    api.setGeneralApp(200, settle);
    service().fetchGeneralAppConfig();
    ASSERT_TRUE(waitFor([&] {
        return defaults().string(QVSite::SiteIdentity::siteUrlKey) == std::string("https://third.quovanta.example");
    }));
    EXPECT_EQ(storedGeneralApp(), nlohmann::json::parse(settle));
}

TEST_F(GeneralAppStringTest, UsesTheChosenApiHostAndNothingWithoutASiteId) {
    service().apiConnection().setHost(QVSite::Hosts::testApiHost);
    service().fetchGeneralAppConfig();
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(platform.requests()[0].host, QVSite::Hosts::testApiHost);
    // Lets the first fetch finish before the bundle is swapped and the started calls are counted,
    // so that nothing of it can fall into the second half.
    ASSERT_TRUE(waitFor([&] { return defaults().contains(QVSite::SiteIdentity::siteUrlKey); }));

    // This property list has no QVSiteId entry, so the service finds no site id for as long as the
    // bundle is in place.
    ScopedBundle bundle(configWithDefault(), std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleDisplayName</key><string>No site</string></dict></plist>)"));
    // The fetch above has already been counted, so the check compares with this number rather than
    // with zero.
    size_t before = started.count();
    service().fetchGeneralAppConfig();
    service().fetchSitePublicInfo([](auto) { ADD_FAILURE() << "no completion without a site id"; });
    // Gives a completion wrongly queued for the main thread its chance to run and fail the test.
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(started.count(), before);
}

}  // namespace
}  // namespace configtests
