/*
 * Checks two yes-or-no answers the service gives about a configuration: whether its navigation
 * icons can be drawn with the bundled icon font, and whether an address belongs to the site. The
 * icon check has a memory: after one failure the same service object keeps answering false, so a
 * test that needs a fresh start has to renew the service. The address check draws on the
 * configuration's navigation links and on the site URL, which comes from the user defaults or,
 * failing that, from the bundle. Asking without a stored site URL also starts a fetch.
 */
#include <vector>

#include "ConfigServiceFixture.h"
#include "foundation/Json.h"

namespace configtests {
namespace {

using QVSite::SiteConfig;

SiteConfig configWithIcons(const std::vector<std::string>& icons) {
    // Made an array explicitly, because a default JSON value is null and would stay null when
    // there are no icons. The NoItems case is meant to test an empty list, not a missing one.
    nlohmann::json items = nlohmann::json::array();
    for (const auto& icon : icons) items.push_back({{"title", "t"}, {"link", "https://l.example"}, {"icon", icon}});
    return SiteConfig(foundation::Json(nlohmann::json{{"nav", {{"items", items}}}}));
}

struct IconCase {
    const char* name;
    std::vector<std::string> icons;
    bool expected;
};

// Cases must not share a service, since a false answer sticks to it: MenuGlyph expects true
// although EmptyIcon before it in the table gets false.
class IconFontTest : public ConfigServiceTest, public testing::WithParamInterface<IconCase> {};

TEST_P(IconFontTest, ChecksEveryIconAgainstTheBundledIconFont) {
    EXPECT_EQ(service().checkIconFont(configWithIcons(GetParam().icons)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IconFontTest,
                         testing::Values(IconCase{"NoItems", {}, true},
                                         IconCase{"DrawableGlyphs", {"\uf015", "\uf086", "\uf007"}, true},
                                         IconCase{"SeveralCharactersAllDrawable", {"\uf015\uf007"}, true},
                                         IconCase{"EmptyIcon", {"\uf015", ""}, false},
                                         IconCase{"MenuGlyph", {"\ue802"}, true},
                                         IconCase{"GlyphTheFontLacks", {"\uf015", "\ue900"}, false},
                                         IconCase{"OneOfSeveralCharactersLacking", {"\uf015\ue900"}, false},
                                         IconCase{"PlainLetterNotInTheIconFont", {"\u4e2d"}, false}),
                         [](const testing::TestParamInfo<IconCase>& info) { return info.param.name; });

TEST_F(ConfigServiceTest, OneFailedIconCheckTurnsIconsOffForTheRestOfTheRun) {
    auto drawable = configWithIcons({"\uf015"});
    ASSERT_TRUE(service().checkIconFont(drawable));
    EXPECT_FALSE(service().checkIconFont(configWithIcons({""})));
    // The same configuration passed two lines up. Only the failure in between, caused by the empty
    // icon, has changed the answer.
    EXPECT_FALSE(service().checkIconFont(drawable));
    // Even an empty navigation, which a fresh service accepts, is now refused.
    EXPECT_FALSE(service().checkIconFont(configWithIcons({})));

    // siteConfig() runs the check too: a cached configuration with a bad icon turns icons off.
    renewService();
    // Has to be stored before the new service's first siteConfig() call, because the configuration
    // read then is kept and later changes to the store are not looked at.
    defaults().set(QVSite::SiteConfigCache::siteConfigKey, R"({"data":{"nav":{"items":[{"icon":"\ue900"}]}}})");
    // Called for its side effect on the icon check; the configuration itself is not needed.
    service().siteConfig();
    EXPECT_FALSE(service().checkIconFont(drawable));
}

struct UrlCase {
    const char* name;
    std::string url;
    bool expected;
};

class IsSiteUrlTest : public ConfigServiceTest, public testing::WithParamInterface<UrlCase> {};

TEST_P(IsSiteUrlTest, AcceptsTheSiteItsLogInPagesAndItsNavigationLinks) {
    // With a site URL stored, isSiteURL() has its address to compare with and does not depend on a
    // fetch.
    defaults().set(QVSite::SiteIdentity::siteUrlKey, "https://demo.quovanta.example");
    // The third link holds Chinese characters and spaces, which a URL cannot carry unencoded. It
    // is the basis of the encoded cases in the table.
    SiteConfig config(
        foundation::Json(nlohmann::json{{"nav",
                                         {{"items",
                                           {{{"link", "https://demo.quovanta.example/club"}},
                                            {{"link", "https://other.example/p?a=1"}},
                                            {{"link", "https://demo.quovanta.example/活动 页?标签=新 品"}}}}}}}));
    EXPECT_EQ(service().isSiteURL(config, GetParam().url), GetParam().expected);
}

// The site URL and the links are compared whole, so a trailing slash or a further path is enough
// to refuse an address. The log-in addresses are accepted on hosts that are neither the site's nor
// a link's, but the passport host needs http or https in front. For encoded links, 活 is the bytes
// E6 B4 BB in UTF-8, so %E6%B4%BB matches the link as written. Encoding that again turns each %
// into %25, and %25E6 matches neither form.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsSiteUrlTest,
    testing::Values(UrlCase{"SiteUrl", "https://demo.quovanta.example", true},
                    UrlCase{"SiteUrlWithSlash", "https://demo.quovanta.example/", false},
                    UrlCase{"SiteUrlPage", "https://demo.quovanta.example/page", false},
                    UrlCase{"AuthMeOnAForeignHost", "https://foreign.example/auth/me?next=1", true},
                    UrlCase{"Authorization", "https://foreign.example/x/auth/api/authorization", true},
                    UrlCase{"PassportHttps", std::string("https://") + QVSite::Hosts::passportHost + "/login", true},
                    UrlCase{"PassportHttp", std::string("http://") + QVSite::Hosts::passportHost, true},
                    UrlCase{"PassportWithoutScheme", std::string(QVSite::Hosts::passportHost) + "/login", false},
                    UrlCase{"NavLink", "https://demo.quovanta.example/club", true},
                    UrlCase{"NavLinkWithSlash", "https://demo.quovanta.example/club/", false},
                    UrlCase{"OtherNavLink", "https://other.example/p?a=1", true},
                    UrlCase{"Foreign", "https://foreign.example/", false}, UrlCase{"Empty", "", false},
                    // A link that is no URL as written loads percent-encoded, and the page reports that address.
                    UrlCase{"EncodedNavLink",
                            "https://demo.quovanta.example/%E6%B4%BB%E5%8A%A8%20%E9%A1%B5?"
                            "%E6%A0%87%E7%AD%BE=%E6%96%B0%20%E5%93%81",
                            true},
                    UrlCase{"NavLinkAsWritten", "https://demo.quovanta.example/活动 页?标签=新 品", true},
                    UrlCase{"EncodedNavLinkWithAnotherQuery",
                            "https://demo.quovanta.example/%E6%B4%BB%E5%8A%A8%20%E9%A1%B5", false},
                    UrlCase{"NavLinkEncodedTwice",
                            "https://demo.quovanta.example/%25E6%25B4%25BB%25E5%258A%25A8%2520%25E9%25A1%25B5?"
                            "%25E6%25A0%2587%25E7%25AD%25BE=%25E6%2596%25B0%2520%25E5%2593%2581",
                            false}),
    [](const testing::TestParamInfo<UrlCase>& info) { return info.param.name; });

TEST_F(ConfigServiceTest, IsSiteUrlWithoutAStoredSiteUrlComparesWithTheBundledOneAndFetches) {
    // A configuration without links, so a true answer can come only from the comparison with the
    // bundled site URL.
    SiteConfig empty{foundation::Json()};
    EXPECT_TRUE(service().isSiteURL(empty, "https://demo.quovanta.example"));
    // No reply is scripted or awaited. The test needs only the request, whose path carries the
    // bundle's site id, 10001.
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(platform.requests()[0].path, "/app/10001/general-app");
}

}  // namespace
}  // namespace configtests
