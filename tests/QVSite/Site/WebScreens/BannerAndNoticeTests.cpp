/*
 * Tests the two extras of a site screen: the banner under the web view and the notice presented
 * over it. Both are driven by values in the standard user defaults, so a test stores its settings
 * before it shows a screen. Taps are simulated on the real views, and the settle and wait helpers
 * let queued work finish before the result is read. The notice also depends on the shared flag
 * noticeNotYetRequested, which a test must set to true to see it. The last test shows page, banner
 * and notice together in one snapshot.
 */
#include <filesystem>

#include "QVSite/Site/NoneNavViewController.h"
#include "QVSite/Chrome/PoweredByBanner.h"
#include "WebScreenTest.h"
#include "dispatch/WallClock.h"
#include "kits/InAppBrowserController.h"
#include "support/app/FakeAppConfigApi.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/Snapshot.h"
#include "ui/controllers/SystemInfo.h"
#include "ui/controls/TapGestureRecognizer.h"

using namespace QVSite;
using testsupport::FakeAppConfigApi;
using testsupport::FakeSitePages;
using webscreens::WebScreenTest;

namespace {

// Stores the text as given, without parsing it, so a test can also store something that is not
// JSON.
void storeGeneralSettings(const std::string& json) {
    foundation::UserDefaults::standard().set(QVSite::SiteIdentity::generalAppKey, json);
}

// Puts the current time in the middle of the notice's period, so it is due when the screen looks
// for it. An empty picture gives a notice without an image address.
void storeDueNotice(const std::string& picture, int type) {
    double now = dispatch::WallClock::now() * 1000;
    foundation::UserDefaults::standard().set(
        QVSite::RemoteSettings::remoteNoticeKey,
        foundation::Json(
            FakeAppConfigApi::noticeRecord(now - 60000, now + 60000, picture, FakeAppConfigApi::noticeLink(), type)));
}

}  // namespace

TEST_F(WebScreenTest, TheBannerShowsUnderTheWebViewUnlessTheSiteRemovedIt) {
    struct Case {
        const char* name;
        std::optional<std::string> settings;
        bool shown;
    };
    // Having no settings at all hides the banner, but once something is stored it shows unless
    // remove_ad is true. Even text that cannot be parsed counts as stored.
    const Case cases[] = {
        {"no settings yet", std::nullopt, false},
        {"removed", R"({"remove_ad":true,"url":"https://x.example/"})", false},
        {"kept", R"({"remove_ad":false})", true},
        {"no member", R"({})", true},
        {"settings that are no JSON", "not json", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.settings) {
            storeGeneralSettings(*c.settings);
        } else {
            // The defaults outlive one turn of the loop, so this case has to remove the key
            // instead of just not setting it.
            foundation::UserDefaults::standard().remove(QVSite::SiteIdentity::generalAppKey);
        }
        auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl()));
        // The web view is made with the screen's full height less 64.
        const double full = ui::Screen::main().bounds().size.height - 64;
        EXPECT_EQ(screen->qvAdView->superview() != nullptr, c.shown);
        if (!c.shown) {
            EXPECT_EQ(screen->webView()->frame().size.height, full);
            continue;
        }
        const ui::Rect web = screen->webView()->frame();
        // The banner takes its 30 points from the web view and starts where that now ends. On a
        // screen 667 high the web view is 603 without the banner and 573 with it; a second set-up
        // that took the height again would leave 543.
        EXPECT_EQ(web.size.height, full - 30);
        EXPECT_EQ(screen->qvAdView->frame(), (ui::Rect{{0, web.origin.y + web.size.height}, {web.size.width, 30}}));
        // Built once: a second set-up leaves it as it is.
        PoweredByBanner::showPoweredByBanner(false, screen->bannerSite());
        EXPECT_EQ(screen->webView()->frame().size.height, full - 30);
    }
}

TEST_F(WebScreenTest, TheBannersTextColoursAndIcon) {
    auto text = PoweredByBanner::attributedText();
    EXPECT_EQ(text.length(), 29u);  // 33 units with "image" replaced by one attachment
    EXPECT_TRUE(text.attributesAt(8).attachment.has_value());
    EXPECT_EQ(text.attributesAt(8).attachment->bounds, (ui::Rect{{0, -2}, {12, 12}}));
    EXPECT_EQ(text.attributesAt(0).foregroundColor, ui::Color::fromHexString("#929292"));
    // Positions count after the replacement, which shortens the text by four units. The lighter
    // colour therefore starts at 19, which was position 23 while "image" was still spelled out.
    EXPECT_EQ(text.attributesAt(18).foregroundColor, ui::Color::fromHexString("#929292"));
    EXPECT_EQ(text.attributesAt(19).foregroundColor, ui::Color::fromHexString("#dfdfdf"));
}

TEST_F(WebScreenTest, ATapOnTheBannerOpensTheSettingsLink) {
    struct Case {
        const char* name;
        std::string settings;
        int system;
        std::string opened;  // "" for nothing
        bool barless;
    };
    // The link must start with http and also be a valid address; otherwise the tap presents
    // nothing. A missing link is different: it falls back to the mobile site. The system version
    // chooses the presenter, the in-app browser at 10 and the barless screen at 8.
    const Case cases[] = {
        {"in-app browser", R"({"url":"https://build.quovanta.example/app"})", 10, "https://build.quovanta.example/app",
         false},
        {"no link: the mobile site", R"({})", 10, std::string(Hosts::mobileRoot), false},
        {"another scheme", R"({"url":"ftp://x.example/"})", 10, "", false},
        {"http prefix but no address", R"({"url":"http://bad host/"})", 10, "", false},
        {"before system 9", R"({"url":"https://build.quovanta.example/app"})", 8, "https://build.quovanta.example/app",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Version and settings are both in place before the screen exists, so the result holds
        // whether they are read at set-up or at the tap.
        ui::SystemInfo::setMajorVersion(c.system);
        storeGeneralSettings(c.settings);
        auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl()));
        ASSERT_TRUE(screen->qvAdView->superview());
        ASSERT_TRUE(ui::TapGestureRecognizer::simulateTap(screen->qvAdView));
        settle();
        auto presented = screen->presentedViewController();
        if (c.opened.empty()) {
            EXPECT_FALSE(presented);
            continue;
        }
        if (c.barless) {
            auto barless = std::dynamic_pointer_cast<NoneNavViewController>(presented);
            ASSERT_TRUE(barless);
            EXPECT_EQ(barless->siteUrlString, c.opened);
        } else {
            auto browser = std::dynamic_pointer_cast<kits::InAppBrowserController>(presented);
            ASSERT_TRUE(browser);
            // Only the beginning is compared here, while the barless branch expects the exact
            // text.
            EXPECT_TRUE(browser->url().absoluteString().starts_with(c.opened));
        }
        // Closes what this case presented before the next one shows its own screen, so a leftover
        // presentation cannot affect the next result.
        screen->dismiss(false);
        settle();
    }
}

TEST_F(WebScreenTest, OnlyTheFirstSiteScreenOfARunShowsTheNoticeAndATapClosesIt) {
    // The flag and the stored notice must both be ready before showScreen, because the screen
    // looks for the notice as it comes up. Showing it clears the flag, as checked below.
    noticeNotYetRequested = true;
    storeDueNotice("", 1);
    auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl()));
    settle();
    ASSERT_EQ(screen->presentedViewController(), screen->adNoticeVC);
    EXPECT_FALSE(noticeNotYetRequested);
    EXPECT_EQ(screen->adNoticeVC->noticeLink, FakeAppConfigApi::noticeLink());
    EXPECT_EQ(screen->adNoticeVC->noticeType, 1);
    EXPECT_EQ(screen->adNoticeVC->view()->backgroundColor(), ui::Color(0, 0, 0, 0.5));
    EXPECT_EQ(screen->adNoticeVC->modalPresentationStyle(), ui::ModalPresentationStyle::OverCurrentContext);
    ASSERT_TRUE(ui::TapGestureRecognizer::simulateTap(screen->adNoticeVC->view()));
    // The tap's dismissal is finished through the main queue, so it is drained before checking
    // that the notice has gone.
    dispatch::MainQueue::shared().drain();
    EXPECT_FALSE(screen->presentedViewController());

    // A later screen of the run does not look again.
    auto second = QVViewController::create(FakeSitePages::pageUrl());
    // Pushed by hand onto the same navigation, with the flag left false. The test does not remove
    // the stored notice, so the flag is what should keep it from appearing again.
    environment.handTo(second);
    screens.push_back(second);
    navigation->pushViewController(second, false);
    settle();
    EXPECT_FALSE(second->presentedViewController());
}

TEST_F(WebScreenTest, SnapshotOfTheSiteScreenWithItsPageBannerAndNotice) {
    // The bundle and the fake API are made before the screen and live to the end of the test, so
    // pictures can be fetched while it loads.
    testsupport::ScratchBundle demo{{}};  // the demo bundle's pictures
    FakeAppConfigApi api(fixture->platform());
    storeGeneralSettings(R"({"remove_ad":false,"url":"https://build.quovanta.example/app"})");
    noticeNotYetRequested = true;
    storeDueNotice(FakeAppConfigApi::noticeImageUrl(), 2);
    auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::pageUrl()));
    // The title comes after the page itself, once its page info has been read, so waiting for the
    // page alone could catch the screen too early.
    ASSERT_TRUE(waitFor([&] { return titleOf(*screen) == "首页"; }));
    settle();
    ASSERT_EQ(screen->presentedViewController(), screen->adNoticeVC);

    const auto path = std::filesystem::temp_directory_path() / "qvsite-site-screen.png";
    ASSERT_TRUE(ui::writeSnapshot(*window, path.string()));
    auto png = ui::snapshot(*window);
    // A rough check that an image was really encoded; the pixels are not compared with a
    // reference.
    ASSERT_GT(png.size(), 1000u);
    // Laid out as shown: the banner at the bottom of the screen's view, the notice over everything.
    const ui::Rect banner = screen->qvAdView->frame();
    // Both sides give the same bottom edge only if the banner starts right where the web view ends
    // and is 30 high.
    EXPECT_EQ(banner.origin.y + banner.size.height,
              screen->webView()->frame().origin.y + screen->webView()->frame().size.height + 30);
}
