/*
 * Checks how the config service turns the bundled "config.qv" into a choice of hosts, and what it
 * gives back when that file is absent or unusable. Each table row supplies the file's text; a
 * ScopedBundle puts it in place before the service reads it, and the requests recorded by the
 * platform show which hosts were contacted. The last test uses no such replacement and checks the
 * demo bundle's own entries.
 */
#include <vector>

#include "ConfigServiceFixture.h"
#include "foundation/Console.h"
#include "foundation/Url.h"

namespace configtests {
namespace {

using QVSite::Hosts::apiHost;
using QVSite::Hosts::testApiHost;

struct HostCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    std::optional<std::string> configText;  // nullopt: no "config.qv"
    const char* expectedHost;               // nullptr: no service starts
};

// The key is pasted in unescaped, so it must hold no quotes or backslashes.
std::string configWithKey(const std::string& key) { return R"({"key":")" + key + R"(","siteConfig":{"data":{}}})"; }

class HostChoiceTest : public ConfigServiceTest, public testing::WithParamInterface<HostCase> {};

TEST_P(HostChoiceTest, ChoosesTheApiHostFromTheSiteUrlAndStartsTheServicesOnIt) {
    const HostCase& c = GetParam();
    ScopedBundle bundle(c.configText);
    service().setupEnvironment();

    if (!c.expectedHost) {
        // QVSite::apiHost() gives the host in use; the bare apiHost is the production constant it
        // is compared with.
        EXPECT_EQ(QVSite::apiHost(), apiHost);
        // A request of our own, sent after setupEnvironment returned, shows that nothing went before it.
        bool answered = false;
        service().fetchSitePublicInfo([&](auto) { answered = true; });
        ASSERT_TRUE(waitFor([&] { return answered; }));
        auto requests = platform.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, "/site/ajax-site-public-info");
        // The checks below build strings from expectedHost, which must not be null there.
        return;
    }

    EXPECT_EQ(QVSite::apiHost(), c.expectedHost);
    // The std::string makes this a comparison of text, not of pointers.
    const std::string webHost =
        std::string(c.expectedHost) == apiHost ? QVSite::Hosts::webHost : QVSite::Hosts::testWebHost;
    // Fetches the request list anew on each call, so that waitFor notices requests as they come
    // in.
    auto saw = [&](const std::string& host, const std::string& path) {
        for (const auto& r : platform.requests())
            if (r.host == host && r.path == path) return true;
        return false;
    };
    ASSERT_TRUE(waitFor(
        [&] { return saw(c.expectedHost, "/app/10001/general-app") && saw(webHost, "/site/ajax-site-public-info"); }));
    // Runs after both expected requests have been recorded, so the loop has real traffic to check
    // for the other API host.
    for (const auto& r : platform.requests()) {
        EXPECT_NE(r.host, std::string(c.expectedHost) == apiHost ? testApiHost : apiHost) << r.path;
    }
}

// The host's second label decides, and its case matters: in a.demo.quovanta.example it is "demo"
// and in quovanta.example it is "example", so both get the test host. User and port do not count.
// A key that is present but yields no host starts nothing, whereas a missing key falls back to the
// mobile-site root.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostChoiceTest,
    testing::Values(HostCase{"ProductSubdomain", configWithKey("https://demo.quovanta.example/path"), apiHost},
                    HostCase{"MobileSiteRoot", configWithKey(QVSite::Hosts::mobileRoot), apiHost},
                    HostCase{"WithPortAndUser", configWithKey("https://me@demo.quovanta.example:8443/"), apiHost},
                    HostCase{"OtherSecondLabel", configWithKey("https://demo.other.example"), testApiHost},
                    HostCase{"DeeperSubdomain", configWithKey("https://a.demo.quovanta.example"), testApiHost},
                    HostCase{"BareProductDomain", configWithKey("https://quovanta.example"), testApiHost},
                    HostCase{"CapitalSecondLabel", configWithKey("https://demo.QUOVANTA.example"), testApiHost},
                    HostCase{"SingleLabelHost", configWithKey("https://localhost/"), testApiHost},
                    HostCase{"NoUrl", configWithKey("not a url"), nullptr},
                    HostCase{"NoHost", configWithKey("mailto:someone"), nullptr},
                    // An unusable "config.qv" stands for the mobile-site root, a production host.
                    HostCase{"MissingConfig", std::nullopt, apiHost},
                    HostCase{"ConfigNotJson", std::string("{\"key\": "), apiHost},
                    HostCase{"ConfigTopLevelNotObject", std::string(R"(["https://demo.other.example"])"), apiHost},
                    HostCase{"KeyMissing", std::string(R"({"siteConfig":{}})"), apiHost}),
    [](const testing::TestParamInfo<HostCase>& info) { return info.param.name; });

struct BundledCase {
    const char* name;
    std::optional<std::string> configText;
    const char* member;
    // A string member comes without its quotes, an object or a number as its JSON text.
    std::string expected;
};

class ReadBundledConfigTest : public ConfigServiceTest, public testing::WithParamInterface<BundledCase> {};

TEST_P(ReadBundledConfigTest, GivesTheRawTextOfTheMemberOrTheMobileSiteRoot) {
    ScopedBundle bundle(GetParam().configText);
    EXPECT_EQ(service().readBundledConfig(GetParam().member), GetParam().expected);
}

// The fallback does not depend on the member: a missing "siteConfig" also gives the mobile-site
// root, so a caller cannot assume that the result is JSON.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBundledConfigTest,
    testing::Values(BundledCase{"String", std::string(R"({"key":"https://a.quovanta.example"})"), "key",
                                "https://a.quovanta.example"},
                    BundledCase{"Object", std::string(R"({"siteConfig":{"data":{"b":[1,2]}}})"), "siteConfig",
                                R"({"data":{"b":[1,2]}})"},
                    BundledCase{"Number", std::string(R"({"key":12})"), "key", "12"},
                    BundledCase{"Missing", std::string(R"({"key":"x"})"), "siteConfig", QVSite::Hosts::mobileRoot},
                    BundledCase{"NoFile", std::nullopt, "key", QVSite::Hosts::mobileRoot},
                    BundledCase{"NotJson", std::string("key=1"), "key", QVSite::Hosts::mobileRoot},
                    BundledCase{"TopLevelArray", std::string(R"([{"key":"x"}])"), "key", QVSite::Hosts::mobileRoot}),
    [](const testing::TestParamInfo<BundledCase>& info) { return info.param.name; });

TEST_F(ConfigServiceTest, AConfigThatIsNotJsonIsReportedOnTheConsole) {
    ScopedBundle bundle(std::string("{\"key\": "));
    // Has to be in place before the read below, which is what prints the message.
    foundation::Console::Capture capture;
    service().readBundledConfig("key");
    EXPECT_TRUE(capture.contains("parse config.qv "));
}

TEST_F(ConfigServiceTest, TheDemoBundleNamesAProductionSiteAndHoldsEveryKeyStartUpReads) {
    auto url = foundation::Url::parse(service().readBundledConfig("key"));
    ASSERT_TRUE(url);
    EXPECT_NE(url->host().find(".quovanta."), std::string::npos);
    auto& bundle = foundation::Bundle::main();
    // EXPECT rather than ASSERT lets one run report all the missing keys, each by name.
    for (const char* key :
         {"QVSiteId", "QVRequestToken", "QVPushId", "QVPushKey", "CFBundleDisplayName", "CFBundleShortVersionString"})
        EXPECT_TRUE(bundle.infoString(key)) << key;
    EXPECT_TRUE(bundle.infoBool("QVWalkthrough"));
    EXPECT_TRUE(bundle.infoInteger("QVWalkthroughCount"));
    // WeChat hands log-ins back through the app's first URL scheme, which is the WeChat application id
    // that the pages name and the share kit registers.
    EXPECT_EQ(bundle.infoValue("CFBundleURLTypes")[0]["CFBundleURLSchemes"][0].text(),
              bundle.infoString("QVShareWechatAppId"));
    // Ties the order of the share ids to the bundle: the WeChat id has to come first in both
    // lists.
    EXPECT_EQ(QVSite::ConfigService::firstURLScheme(), QVSite::ConfigService::defaultShareIds().at(0));
}

}  // namespace
}  // namespace configtests
