/*
 * Checks that siteUrl() answers at once from the user defaults or, when nothing is stored there,
 * from the bundle. In the second case it also starts a general settings fetch, whose result serves
 * later calls.
 */
#include "ConfigServiceFixture.h"
#include "support/app/FakeSiteApi.h"

namespace configtests {
namespace {

class SiteUrlTest : public ConfigServiceTest {
protected:
    testsupport::FakeSiteApi api{platform};
};

TEST_F(SiteUrlTest, WithoutAStoredUrlFallsBackToTheBundleAndFetchesUntilOneIsStored) {
    // A reply naming no address leaves the store empty, so the second call finds nothing either
    // and fetches again.
    api.setGeneralApp(200, testsupport::FakeSiteApi::generalAppReply("", ""));
    EXPECT_EQ(service().siteUrl(), "https://demo.quovanta.example");
    EXPECT_EQ(service().siteUrl(), "https://demo.quovanta.example");
    // Every call made while none is stored starts a fetch.
    ASSERT_TRUE(waitFor([&] { return api.generalAppServed() == 2; }));
    for (const auto& r : platform.requests()) EXPECT_EQ(r.path, "/app/10001/general-app");

    api.setGeneralApp(200, testsupport::FakeSiteApi::generalAppReply("", "https://fetched.quovanta.example/"));
    // Called for the fetch it starts; the address it returns is still the bundled one.
    service().siteUrl();
    ASSERT_TRUE(waitFor([&] { return defaults().contains(QVSite::SiteIdentity::siteUrlKey); }));
    EXPECT_EQ(service().siteUrl(), "https://fetched.quovanta.example/");
}

TEST_F(SiteUrlTest, AStoredUrlIsReturnedExactlyWithoutAFetch) {
    defaults().set(QVSite::SiteIdentity::siteUrlKey, "https://Stored.example/a b");
    EXPECT_EQ(service().siteUrl(), "https://Stored.example/a b");
    bool answered = false;
    // Serves as a marker. Once this later request has been answered, a count of one shows that
    // siteUrl() sent none.
    service().fetchSitePublicInfo([&](auto) { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_EQ(platform.requestCount(), 1u);
    EXPECT_EQ(platform.requests()[0].path, "/site/ajax-site-public-info");
}

}  // namespace
}  // namespace configtests
