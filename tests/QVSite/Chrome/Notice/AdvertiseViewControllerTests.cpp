/*
 * Checks the picture notice shown over the site screen: where the picture and its close image sit,
 * how the picture loads, and what taps on either of them do. The fixture writes close artwork into
 * a test bundle, showSiteScreen builds the window, and presentNotice fills in a notice and
 * presents it there. Tests then find the picture and the close image by their order among the
 * notice's subviews and tap them through a probe. The notice's values must be set before its first
 * showing, since later changes have no effect. Main-queue work runs only when a test drains the
 * queue or calls settle.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/Services/RemoteConfig/RemoteConfigFixture.h"
#include "QVSite/Chrome/AdvertiseViewController.h"
#include "QVSite/App/AppScreenRouter.h"
#include "QVSite/Site/NoneNavViewController.h"
#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "kits/ImageCache.h"
#include "kits/InAppBrowserController.h"
#include "support/IoWait.h"
#include "support/app/FakeAppConfigApi.h"
#include "support/app/TestEnvironment.h"
#include "ui/graphics/Image.h"
#include "ui/views/ImageView.h"
#include "ui/graphics/Painter.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/SystemInfo.h"
#include "ui/controllers/Window.h"
#include "web/Engine.h"
#include "web/WebsiteDataStore.h"

using QVSite::AdvertiseViewController;
using testsupport::FakeAppConfigApi;

namespace {

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete when the function returns.
void writePng(const std::filesystem::path& path, const ui::Image& image) {
    auto png = image.pngData();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
}

// A white disc with a cross, at twice the point size.
std::shared_ptr<ui::Image> closeArtwork(ui::Size size) {
    return ui::Image::render(size, 2, [size](ui::Painter& p) {
        const double d = size.width;
        // The disc sits at the bottom of the image and is as wide as it. At 30 x 41 it starts at y
        // = 11, at 30 x 30 at y = 0.
        const ui::Rect disc(0, size.height - d, d, d);
        p.fillRect(disc, ui::Color::white(), d / 2);
        // The cross keeps 30% of the width clear on each side. For d = 30 that is 9, so in the
        // 41-point image one stroke runs from (9, 20) to (21, 32).
        const double m = d * 0.3;
        const ui::Color grey = ui::Color::fromRGB(0x666666);
        p.drawLine({disc.origin.x + m, disc.origin.y + m}, {disc.origin.x + d - m, disc.origin.y + d - m}, grey, 2);
        p.drawLine({disc.origin.x + d - m, disc.origin.y + m}, {disc.origin.x + m, disc.origin.y + d - m}, grey, 2);
        // Only the taller artwork has room for a stem, which runs from the top edge down to the
        // disc, 11 points in the 30 x 41 image.
        if (size.height > d) p.drawLine({d / 2, 0}, {d / 2, size.height - d}, ui::Color::white(), 2);
    });
}

// The site screen's side of the notice: a window with a screen that presents it
// the way the site screen's notice presenter does, over the remote settings' sandbox,
// fake platform and bundle, the bundle holding close artwork of the test's own.
struct NoticeTest : remote_test::RemoteConfigTest {
    void SetUp() override {
        // The base fixture is set up first and torn down last, so the changes made here lie within
        // its lifetime.
        RemoteConfigTest::SetUp();
        ui::SystemInfo::reset();
        // The cache is shared by the whole process; without this a picture loaded by an earlier
        // test could be served from memory.
        kits::ImageCache::shared().clearMemoryCache();
        // The two files differ in height, 41 and 30 points, which lets the tests tell from an
        // image's size which one the notice picked.
        writePng(bundle / "topClose@2x.png", *closeArtwork({30, 41}));
        writePng(bundle / "cornerClose@2x.png", *closeArtwork({30, 30}));
        foundation::Bundle::setMainPath(bundle);
    }
    void TearDown() override {
        ui::SystemInfo::reset();
        RemoteConfigTest::TearDown();
    }

    // Sets the screen size before the window and views are made, so they are laid out for it. A
    // repeated call replaces both site screen and window, giving a test with several cases a fresh
    // start.
    void showSiteScreen(ui::Size screenSize = {375, 667}) {
        ui::Screen::main().setSize(screenSize);
        site = std::make_shared<ui::ViewController>();
        site->view()->setBackgroundColor(ui::Color::fromRGB(0xF2F2F2));
        window = ui::Window::create();
        window->setRootViewController(site);
        window->makeKeyAndVisible();
        settle();
    }

    std::shared_ptr<AdvertiseViewController> presentNotice(int64_t type, std::string link,
                                                           std::string picture = FakeAppConfigApi::noticeImageUrl()) {
        auto notice = std::make_shared<AdvertiseViewController>();
        QVSite::AppScreenRouter::create(environment, environment.services())->routed(notice);
        // Picture, link and type go in before present, because the notice takes them up at its
        // first showing and ignores later changes.
        notice->noticeImage = std::move(picture);
        notice->noticeLink = std::move(link);
        notice->noticeType = type;
        present(notice);
        return notice;
    }
    // Kept apart from presentNotice so that a test can show the same notice a second time.
    void present(const std::shared_ptr<AdvertiseViewController>& notice) {
        notice->view()->setBackgroundColor(ui::Color{0, 0, 0, 0.5});
        notice->setModalPresentationStyle(ui::ModalPresentationStyle::OverCurrentContext);
        notice->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
        // The presentation is animated, so settle has to move the clock on before the notice is
        // tapped or inspected.
        site->present(notice, true);
        settle();
    }
    void settle() {
        dispatch::MainQueue::shared().drain();
        clock->advanceSeconds(1);
        dispatch::MainQueue::shared().drain();
    }

    static std::shared_ptr<ui::ImageView> pictureOf(AdvertiseViewController& notice) {
        return std::dynamic_pointer_cast<ui::ImageView>(notice.view()->subviews().at(0));
    }
    // The close image, when there is one: the view above the picture.
    static std::shared_ptr<ui::ImageView> closeOf(AdvertiseViewController& notice) {
        const auto& subviews = notice.view()->subviews();
        // A notice without a close image has the picture as its only subview, so null here means
        // "no close image".
        if (subviews.size() < 2) return nullptr;
        return std::dynamic_pointer_cast<ui::ImageView>(subviews.at(1));
    }

    testsupport::TestEnvironment environment;
    std::shared_ptr<ui::ViewController> site;
    std::shared_ptr<ui::Window> window;
};

}  // namespace

TEST_F(NoticeTest, APictureCentredOnTheScreenWithTheCloseImageOfItsStyle) {
    struct Case {
        ui::Size screen;
        int64_t type;
        ui::Rect picture;
        std::optional<ui::Rect> close;
    };
    // The picture is 350 high and leaves 50 points on either side: on 375 x 667 it is 275 wide and
    // starts at y = (667 - 350) / 2 = 158.5. Style 2 centres a 30-point image on the top right
    // corner (325, 158.5), giving (310, 143.5). Style 1 rests its 41-point image on the top edge,
    // y = 158.5 - 41 = 117.5, with its right side 5 points inside the picture's, x = 325 - 5 - 30
    // = 290. Other styles have no close image.
    const std::vector<Case> cases = {
        {{375, 667}, 2, {50, 158.5, 275, 350}, ui::Rect{310, 143.5, 30, 30}},
        {{375, 667}, 1, {50, 158.5, 275, 350}, ui::Rect{290, 117.5, 30, 41}},
        {{320, 568}, 2, {50, 109, 220, 350}, ui::Rect{255, 94, 30, 30}},
        {{320, 568}, 1, {50, 109, 220, 350}, ui::Rect{235, 68, 30, 41}},
        {{375, 667}, -1, {50, 158.5, 275, 350}, std::nullopt},
        {{375, 667}, 0, {50, 158.5, 275, 350}, std::nullopt},
        {{375, 667}, 3, {50, 158.5, 275, 350}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen.width) + " x " + std::to_string(c.screen.height) + ", style " +
                     std::to_string(c.type));
        showSiteScreen(c.screen);
        auto notice = presentNotice(c.type, FakeAppConfigApi::noticeLink());
        EXPECT_EQ(site->presentedViewController(), notice);
        ASSERT_EQ(notice->view()->subviews().size(), c.close ? 2u : 1u);
        auto picture = pictureOf(*notice);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->frame(), c.picture);
        if (c.close) {
            auto close = closeOf(*notice);
            ASSERT_TRUE(close);
            EXPECT_EQ(close->frame(), *c.close);
            ASSERT_TRUE(close->image());
            // The frame alone would not show which artwork was loaded; the image's own size does.
            EXPECT_EQ(close->image()->size(), c.close->size);
        }
    }
}

TEST_F(NoticeTest, ThePictureComesThroughTheImageCache) {
    showSiteScreen();
    // An address of this test's own: the image cache shares a download in flight by URL, and one
    // that an earlier test started against its own, now stopped, server would fail this one.
    static int run = 0;
    // The counter is static, so repeating the test within one process also gives a new address,
    // "?run=1" and then "?run=2".
    auto notice = presentNotice(2, "", FakeAppConfigApi::noticeImageUrl() + "?run=" + std::to_string(++run));
    auto picture = pictureOf(*notice);
    // The download finishes in its own time, not by the manual clock, so the test polls for the
    // image instead of calling settle.
    ASSERT_TRUE(testsupport::waitFor([&] { return picture->image() != nullptr; }));
    EXPECT_EQ(picture->image()->pixelAt(10, 10), ui::Color::fromRGB(0x009688));

    // A picture address that cannot be loaded leaves the picture empty and the notice working.
    showSiteScreen();
    // Style 1 is used because it has a close image, which the test needs to show that the notice
    // can still be dismissed.
    auto broken = presentNotice(1, "", "not a picture address");
    settle();
    EXPECT_FALSE(pictureOf(*broken)->image());
    ASSERT_TRUE(ui::Probe(window).tap(closeOf(*broken)));
    dispatch::MainQueue::shared().drain();
    EXPECT_FALSE(site->presentedViewController());
}

TEST_F(NoticeTest, TheCloseImageDismissesTheNoticeAtOnce) {
    // Only these two styles have a close image to tap.
    for (int64_t type : {1, 2}) {
        showSiteScreen();
        auto notice = presentNotice(type, FakeAppConfigApi::noticeLink());
        ASSERT_TRUE(ui::Probe(window).tap(closeOf(*notice))) << type;
        // Without animation: nothing waits on the clock.
        dispatch::MainQueue::shared().drain();
        EXPECT_FALSE(site->presentedViewController()) << type;
    }
}

TEST_F(NoticeTest, ATapOnThePictureOpensAnHttpLinkInTheInAppBrowserOverTheNotice) {
    struct Case {
        std::string link;
        bool opens;
        // Cases that give no version run as system 10; the second case sets 9, the lowest version
        // that still gets the in-app browser.
        int system = 10;
    };
    // A link opens only with a lower-case http or https scheme, the "://" after it and something
    // behind that. The refused ones each miss a part: empty text, another scheme, capital letters,
    // no separator, or nothing after the separator.
    const std::vector<Case> cases = {
        {FakeAppConfigApi::noticeLink(), true},
        {FakeAppConfigApi::noticeLink(), true, 9},
        // Before 9 there is no in-app browser: a bar-less web screen stands in for it (below).
        {"http://m.quovanta.example/page?id=3", true},
        {"", false},
        {"ftp://files.quovanta.example/notice.pdf", false},
        {"HTTPS://www.quovanta.example/notice", false},
        {"weixin://dl/scan", false},
        {"httpwww.quovanta.example", false},
        {"https://", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link + " on " + std::to_string(c.system));
        // Set anew for each case, before the notice exists, so no case inherits the version of the
        // one before.
        ui::SystemInfo::setMajorVersion(c.system);
        showSiteScreen();
        // Style 3 has no close image, so the picture is the only thing to tap.
        auto notice = presentNotice(3, c.link);
        ASSERT_TRUE(ui::Probe(window).tap(pictureOf(*notice)));
        settle();
        // The notice stays underneath whatever opens.
        EXPECT_EQ(site->presentedViewController(), notice);
        auto browser = std::dynamic_pointer_cast<kits::InAppBrowserController>(notice->presentedViewController());
        // The cast gives null both when nothing was presented and when some other kind of screen
        // was, so a refused link fails here only if the browser itself appears.
        EXPECT_EQ(browser != nullptr, c.opens);
        if (browser) {
            // The link must reach the browser unaltered.
            EXPECT_EQ(browser->url().absoluteString(), c.link);
        }
    }
}

TEST_F(NoticeTest, BeforeSystem9TheLinkOpensInABarlessWebScreen) {
    std::string error;
    if (!web::Engine::start(&error)) {
        FAIL() << error;
    }
    // Pages of this test go nowhere: the web screen's store has no way out.
    QVSite::BaseViewController::DataStoreOverride store(web::WebsiteDataStore::nonPersistentDataStore());
    // Any version below 9 takes the web screen path; TearDown resets the system information
    // afterwards.
    ui::SystemInfo::setMajorVersion(8);
    showSiteScreen();
    auto notice = presentNotice(3, FakeAppConfigApi::noticeLink());
    ASSERT_TRUE(ui::Probe(window).tap(pictureOf(*notice)));
    settle();
    auto screen = std::dynamic_pointer_cast<QVSite::NoneNavViewController>(notice->presentedViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->siteUrlString, FakeAppConfigApi::noticeLink());
    // Presented on its own: no navigation bar.
    EXPECT_FALSE(screen->navigationController());
    // Ends the presentation and lets it finish while the data store override is still in scope.
    notice->dismiss(false);
    settle();
}

TEST_F(NoticeTest, ValuesSetAfterTheFirstShowingChangeNothing) {
    showSiteScreen();
    auto notice = presentNotice(2, FakeAppConfigApi::noticeLink());
    ASSERT_TRUE(ui::Probe(window).tap(closeOf(*notice)));
    settle();
    // Each value now differs from the one first shown. Had the new type been taken up, the close
    // image would be the 30 x 41 one at (290, 117.5) instead of the 30 x 30 one checked below.
    notice->noticeType = 1;
    notice->noticeLink = "";
    notice->noticeImage = "https://img.quovanta.example/other.png";
    // Presents the same object again; presentNotice would create a new notice, which would take up
    // its values afresh.
    present(notice);
    EXPECT_EQ(site->presentedViewController(), notice);
    // The count also shows that a second showing does not add the picture and close image again.
    ASSERT_EQ(notice->view()->subviews().size(), 2u);
    EXPECT_EQ(closeOf(*notice)->frame(), (ui::Rect{310, 143.5, 30, 30}));
    EXPECT_EQ(closeOf(*notice)->image()->size(), (ui::Size{30, 30}));
}
