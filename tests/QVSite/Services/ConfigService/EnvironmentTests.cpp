/*
 * Checks how the text of config.qv decides which API host the app talks to, and what start-up does
 * as a result. The host choice and the reading of single members are tested as plain functions of
 * the text, with tables of cases. The fixture tests then swap in a changed bundle, run the
 * service's set-up and look at the requests that went out. The last test reads the demo bundle as
 * it stands and checks that its values fit together.
 */
#include <fstream>
#include <vector>

#include "ConfigServiceFixture.h"
#include "foundation/Console.h"
#include "foundation/Url.h"
#include "net/HttpEngine.h"

namespace configtests {
namespace {

using QVSite::Hosts::apiHost;
using QVSite::Hosts::testApiHost;

// One row of the host table; the name is only shown when the row fails.
struct HostCase {
    const char* name;
    std::optional<std::string> configText;  // nullopt: no "config.qv"
    const char* expectedHost;               // nullptr: no service starts
};

// The key goes into the JSON as it is, without escaping, so it must hold no quotes or backslashes.
// The key x gives {"key":"x","siteConfig":{"data":{}}}.
std::string configWithKey(const std::string& key) { return R"({"key":")" + key + R"(","siteConfig":{"data":{}}})"; }

// The label is counted from the left and compared with its case: demo.quovanta.example has
// quovanta second, while a.demo.quovanta.example has demo, quovanta.example has example and
// localhost has none, so these three go to the test host. User and port play no part.
TEST(HostChoiceTest, TheSiteUrlsSecondLabelChoosesTheApiHost) {
    const HostCase cases[] = {
        {"ProductSubdomain", configWithKey("https://demo.quovanta.example/path"), apiHost},
        {"MobileSiteRoot", configWithKey(QVSite::Hosts::mobileRoot), apiHost},
        {"WithPortAndUser", configWithKey("https://me@demo.quovanta.example:8443/"), apiHost},
        {"OtherSecondLabel", configWithKey("https://demo.other.example"), testApiHost},
        {"DeeperSubdomain", configWithKey("https://a.demo.quovanta.example"), testApiHost},
        {"BareProductDomain", configWithKey("https://quovanta.example"), testApiHost},
        {"CapitalSecondLabel", configWithKey("https://demo.QUOVANTA.example"), testApiHost},
        {"SingleLabelHost", configWithKey("https://localhost/"), testApiHost},
        {"NoUrl", configWithKey("not a url"), nullptr},
        {"NoHost", configWithKey("mailto:someone"), nullptr},
        {"EmptyKey", configWithKey(""), nullptr},
        // An unusable "config.qv" stands for the mobile-site root, a production host.
        {"MissingConfig", std::nullopt, apiHost},
        {"ConfigNotJson", std::string("{\"key\": "), apiHost},
        {"ConfigTopLevelNotObject", std::string(R"(["https://demo.other.example"])"), apiHost},
        {"KeyMissing", std::string(R"({"siteConfig":{}})"), apiHost},
        {"KeyNull", std::string(R"({"key":null})"), apiHost},
    };
    for (const auto& c : cases) {
        // There are three outcomes. A key that is present but gives no host chooses nothing,
        // whereas a file or key that cannot be used at all falls back to the production host, so
        // an empty key and a null key end differently.
        auto chosen = QVSite::SiteIdentity::chooseApiHost(c.configText);
        if (c.expectedHost) {
            EXPECT_EQ(chosen, std::optional<std::string>(c.expectedHost)) << c.name;
        } else {
            EXPECT_EQ(chosen, std::nullopt) << c.name;
        }
    }
}

TEST_F(ConfigServiceTest, StartUpOnATestSiteUsesOnlyTheTestHosts) {
    // Has to be in place before setupEnvironment, which takes the site from the main bundle. It
    // lives to the end of the test, when the earlier bundle is put back.
    ScopedBundle bundle(configWithKey("https://demo.other.example"));
    service().setupEnvironment(environment);
    EXPECT_EQ(service().apiConnection().host(), testApiHost);
    auto saw = [&](const std::string& host, const std::string& path) {
        for (const auto& r : platform.requests())
            if (r.host == host && r.path == path) return true;
        return false;
    };
    // Both requests are awaited in one condition, so their order does not matter. It asserts
    // because the loop below would pass without checking anything if no call had been started.
    ASSERT_TRUE(waitFor([&] {
        return saw(testApiHost, "/app/10001/general-app") &&
               saw(QVSite::Hosts::testWebHost, "/site/ajax-site-public-info");
    }));
    // The two slashes tie the match to the place where a URL names its host, so the bare name
    // elsewhere in the URL does not count.
    for (const auto& url : started.urls()) EXPECT_EQ(url.find(std::string("//") + apiHost), std::string::npos) << url;
}

TEST_F(ConfigServiceTest, AKeyThatIsNoUrlStartsNothing) {
    ScopedBundle bundle(configWithKey("not a url"));
    service().setupEnvironment(environment);
    // With no host chosen, the connection is still on the production host, so the proof that
    // nothing started lies in the two checks below.
    EXPECT_EQ(service().apiConnection().host(), apiHost);
    EXPECT_EQ(started.urls(), std::vector<std::string>{});
    EXPECT_EQ(environment.usageStatistics.startCalls(), 0);
}

// One row of the member table: the file's text, the member asked for and the exact text expected
// back.
struct BundledCase {
    const char* name;
    std::optional<std::string> configText;
    const char* member;
    std::string expected;
};

class ReadBundledConfigTest : public testing::TestWithParam<BundledCase> {};

// A string comes back without its quotes, while an object or a number comes back as its JSON text,
// so 12 gives "12". An empty string counts as a value and stays empty; a null or missing member,
// or a text that is no JSON object, gives the mobile site's root.
TEST_P(ReadBundledConfigTest, GivesTheRawTextOfTheMemberOrTheMobileSiteRoot) {
    EXPECT_EQ(QVSite::SiteIdentity::bundledConfigMember(GetParam().configText, GetParam().member), GetParam().expected);
}

// The function at the end turns each row's name into part of the test's name, so the names must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBundledConfigTest,
    testing::Values(BundledCase{"String", std::string(R"({"key":"https://a.quovanta.example"})"), "key",
                                "https://a.quovanta.example"},
                    BundledCase{"Object", std::string(R"({"siteConfig":{"data":{"b":[1,2]}}})"), "siteConfig",
                                R"({"data":{"b":[1,2]}})"},
                    BundledCase{"Number", std::string(R"({"key":12})"), "key", "12"},
                    BundledCase{"EmptyText", std::string(R"({"key":""})"), "key", ""},
                    BundledCase{"Null", std::string(R"({"key":null})"), "key", QVSite::Hosts::mobileRoot},
                    BundledCase{"Missing", std::string(R"({"key":"x"})"), "siteConfig", QVSite::Hosts::mobileRoot},
                    BundledCase{"NoFile", std::nullopt, "key", QVSite::Hosts::mobileRoot},
                    BundledCase{"NotJson", std::string("key=1"), "key", QVSite::Hosts::mobileRoot},
                    BundledCase{"TopLevelArray", std::string(R"([{"key":"x"}])"), "key", QVSite::Hosts::mobileRoot}),
    [](const testing::TestParamInfo<BundledCase>& info) { return info.param.name; });

// Runs on a bundle of its own in an empty folder instead of the main one, first without the file
// and then with it.
TEST(SiteIdentityTest, ReadsTheConfigFileOfTheBundleItIsGiven) {
    testsupport::TemporaryHome home;
    foundation::Bundle bundle(home.path());
    auto connection = std::make_shared<QVSite::ApiConnection>(net::HttpEngine::shared());
    auto identity = std::make_shared<QVSite::SiteIdentity>(bundle, connection, foundation::UserDefaults::standard(),
                                                           dispatch::MainQueue::shared());
    EXPECT_EQ(identity->configText(), std::nullopt);
    EXPECT_EQ(identity->readBundledConfig("key"), QVSite::Hosts::mobileRoot);
    EXPECT_EQ(identity->chooseApiHost(), std::optional<std::string>(apiHost));

    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the next line reads it. The same identity object must then give the new values, which it
    // could not if it had kept the earlier answer.
    std::ofstream(home.path() / "config.qv") << configWithKey("https://demo.other.example");
    EXPECT_EQ(identity->readBundledConfig("key"), "https://demo.other.example");
    EXPECT_EQ(identity->chooseApiHost(), std::optional<std::string>(testApiHost));
}

TEST_F(ConfigServiceTest, AConfigThatIsNotJsonIsReportedOnTheConsole) {
    ScopedBundle bundle(std::string("{\"key\": "));
    // Capturing has to begin before the read, as the message is written during it; the value that
    // comes back does not matter here.
    foundation::Console::Capture capture;
    service().readBundledConfig("key");
    EXPECT_TRUE(capture.contains("parse config.qv "));
}

// No bundle is swapped in, so this reads the demo's own files.
TEST_F(ConfigServiceTest, TheDemoBundleNamesAProductionSiteAndHoldsEveryKeyStartUpReads) {
    auto url = foundation::Url::parse(service().readBundledConfig("key"));
    ASSERT_TRUE(url);
    // The dots on both sides demand a label before and after the name, so the bare domain
    // quovanta.example would not do.
    EXPECT_NE(url->host().find(".quovanta."), std::string::npos);
    auto& bundle = foundation::Bundle::main();
    for (const char* key :
         {"QVSiteId", "QVRequestToken", "QVPushId", "QVPushKey", "CFBundleDisplayName", "CFBundleShortVersionString"})
        EXPECT_TRUE(bundle.infoString(key)) << key;
    // This one must be true and not merely present, unlike the keys in the loop above.
    EXPECT_TRUE(bundle.infoBool("QVWalkthrough"));
    EXPECT_TRUE(bundle.infoInteger("QVWalkthroughCount"));
    // WeChat hands log-ins back through the app's first URL scheme, which is the WeChat application id
    // that the pages name and the share kit registers.
    EXPECT_EQ(bundle.infoValue("CFBundleURLTypes")[0]["CFBundleURLSchemes"][0].text(),
              bundle.infoString("QVShareWechatAppId"));
    // Checks the same pair again through the functions that log-in and sharing use to read it, so
    // that a change to either reader shows up as well as a change to the property list.
    EXPECT_EQ(QVSite::WechatLogin::firstURLScheme(foundation::Bundle::main()),
              QVSite::ShareConfiguration::defaultShareIds(foundation::Bundle::main()).at(0));
}

}  // namespace
}  // namespace configtests
