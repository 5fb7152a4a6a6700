/*
 * Drives the share sheet as a user would: the fixture shows a presenter in a window and presents
 * the sheet over it, and the tests find buttons by title, tap them and read the result from the
 * share kit driver, the pasteboard and the flashed messages. Layout, targets, ways of closing,
 * logo thumbnails and the drawn pixels are checked in turn. Closing, answers and downloads finish
 * through the main queue, and flashes go away with a clock the test moves itself. So the order of
 * tapping, draining, settling and advancing the clock matters.
 */
#include <gtest/gtest.h>

#include "QVSite/Share/QVShareButton.h"
#include "QVSite/Share/SiteShareViewController.h"
#include "dispatch/MainQueue.h"
#include "kits/ImageCache.h"
#include "kits/ShareKit.h"
#include "support/IoWait.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "support/app/FakePlatform.h"
#include "support/app/TestEnvironment.h"
#include "ui/controllers/Application.h"
#include "ui/controls/Button.h"
#include "ui/views/Label.h"
#include "ui/controls/Pasteboard.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/ProgressHUD.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/Snapshot.h"

using namespace QVSite;
using kits::ShareKit;

namespace {

const std::string kLogoHost = "logo.share.example";

class ShareSheetTest : public testsupport::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Set before the window is shown. The layout and snapshot tests work out their positions
        // from the height of 667.
        ui::Screen::main().setSize({screenWidth(), 667});
        // The cache is shared by the whole process, so images from an earlier test would otherwise
        // carry over.
        kits::ImageCache::shared().clearMemoryCache();
        auto& kit = environment.shareKit;
        kit.registerWechat("wxabc");
        kit.registerWeibo("wb123");
        kit.registerQQ("qq456");
        // WechatTimeline and QZone are not marked here, yet the target tests expect both to be
        // handed their messages.
        for (auto target :
             {ShareKit::ShareTarget::WechatSession, ShareKit::ShareTarget::Weibo, ShareKit::ShareTarget::QQFriend}) {
            kit.setAppInstalled(target, true);
        }
        window = showInWindow(presenter);
    }
    void TearDown() override {
        // The window goes first, while what the base class set up is still there.
        window.reset();
        UiTest::TearDown();
    }

    // SetUp calls this once the object is fully built, so the override in ShareSheetLayout already
    // applies there.
    virtual double screenWidth() const { return 375; }

    // With an empty logo the app's icon becomes the picture, and with std::nullopt the sheet has
    // no link of its own. It settles before returning, so callers can tap straight away.
    std::shared_ptr<SiteShareViewController> presentSheet(const std::string& logo = "",
                                                          std::optional<std::string> link = "https://s.example/p") {
        auto site = std::make_shared<ShareSite>();
        site->shareTitle = "标题";
        site->shareDescr = "描述";
        site->shareLogoUrl = logo;
        auto sheet = SiteShareViewController::create(environment, environment.services().plugins, site);
        sheet->shareUrl = link;
        presenter->present(sheet, true);
        settle();
        return sheet;
    }
    ui::Probe probe() const { return ui::Probe(window); }
    // A text match need not be a button, so the first match that is one is taken. Returns null if
    // there is none.
    std::shared_ptr<ui::View> button(const std::string& title) const {
        for (const auto& view : probe().findAllByText(title)) {
            if (std::dynamic_pointer_cast<ui::Button>(view)) return view;
        }
        return nullptr;
    }
    // Looks through all HUDs on the window, so an older one does not hide a newer one. It cannot
    // tell two flashes of the same text apart: a test that expects a text again has to let the
    // first flash go.
    bool flashed(const std::string& text) const {
        for (const auto& hud : ui::ProgressHUD::allHUDsForView(window)) {
            if (hud->label()->text() == text) return true;
        }
        return false;
    }
    // Runs the main queue while it waits, so work that finishes there can make the condition true.
    static bool waitFor(const std::function<bool()>& condition) {
        return dispatch::MainQueue::shared().runUntilSeconds(condition, testsupport::ioTimeoutSeconds);
    }

    testsupport::TemporaryHome home;
    testsupport::TestEnvironment environment;
    testsupport::FakePlatform images{{kLogoHost}};
    std::shared_ptr<ui::ViewController> presenter = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window;
};

// Gives the bytes as a string because that is what a fake reply takes as its body.
std::string pngOf(const ui::Color& color, double width, double height) {
    auto bytes = ui::Image::fromColor(color, {width, height})->pngData();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Both rows of buttons use the same three left edges, so three x values per screen width are
// enough.
struct LayoutCase {
    double screenWidth;
    double firstX;
    double secondX;
    double thirdX;
};

class ShareSheetLayout : public ShareSheetTest, public testing::WithParamInterface<LayoutCase> {
protected:
    double screenWidth() const override { return GetParam().screenWidth; }
};

TEST_P(ShareSheetLayout, TwoRowsOfThreeOverTheCancelBar) {
    auto sheet = presentSheet();
    EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::Custom);
    EXPECT_EQ(sheet->transitioningDelegate(), sheet);
    // Frames are read right below, so the layout has to be brought up to date first.
    window->layoutIfNeeded();
    const double w = GetParam().screenWidth;
    // The panel is 260 high and sits at the bottom of the screen, so its top is at 407.
    EXPECT_EQ(sheet->shareViewBg->frame(), (ui::Rect{0, 667 - 260, w, 260}));
    struct Expected {
        const char* title;
        double x, y;
    };
    // Positions are relative to the panel. The rows start 100 apart and the buttons are 80 high,
    // which leaves 20 between the rows and another 20 from the end of the second row at 195 to the
    // cancel bar at 215.
    const Expected rows[] = {{"微信", GetParam().firstX, 15},     {"朋友圈", GetParam().secondX, 15},
                             {"新浪微博", GetParam().thirdX, 15}, {"QQ", GetParam().firstX, 115},
                             {"QQ空间", GetParam().secondX, 115}, {"复制链接", GetParam().thirdX, 115}};
    for (const auto& row : rows) {
        auto found = std::dynamic_pointer_cast<QVShareButton>(button(row.title));
        ASSERT_TRUE(found) << row.title;
        // Column edges can be fractions, such as 39.17 on a screen 375 wide, so x gets a tolerance
        // while y is compared exactly.
        EXPECT_NEAR(found->frame().origin.x, row.x, 0.01) << row.title;
        EXPECT_EQ(found->frame().origin.y, row.y) << row.title;
        EXPECT_EQ(found->frame().size, (ui::Size{60, 80})) << row.title;
        // The title spans the button, so "新浪微博" is not cut.
        EXPECT_EQ(found->titleLabel()->frame().size, (ui::Size{60, 80})) << row.title;
        EXPECT_EQ(found->currentTitleColor(), shareButtonTitleColor());
    }
    auto cancel = button("取消");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->frame(), (ui::Rect{0, 215, w, 45}));
}

// With 10 kept free at each side and three buttons of 60, a width of 375 leaves 175. A sixth of it
// goes outside the first and last button and a third between neighbours, which gives about 39.17,
// 157.5 and 275.83. A width of 320 leaves 120, so the gaps are 20 and 40 and the edges 30, 130 and
// 230.
INSTANTIATE_TEST_SUITE_P(Table, ShareSheetLayout,
                         testing::Values(LayoutCase{320, 30, 130, 230},
                                         LayoutCase{375, 10 + 175.0 / 6, 10 + 175.0 / 6 + 60 + 175.0 / 3,
                                                    375 - 10 - 175.0 / 6 - 60}));

struct TargetCase {
    const char* title;
    ShareKit::ShareTarget target;
};

class ShareSheetTargets : public ShareSheetTest, public testing::WithParamInterface<TargetCase> {};

TEST_P(ShareSheetTargets, AButtonHandsTheMessageToItsTargetClosesAndFlashesTheAnswer) {
    auto sheet = presentSheet();
    for (auto answer :
         {ShareKit::ShareAnswer::Success, ShareKit::ShareAnswer::Cancel, ShareKit::ShareAnswer::Failure}) {
        // The first round uses the sheet presented above. A tap closes the sheet, so the later
        // rounds need a new one.
        if (!presenter->presentedViewController()) sheet = presentSheet();
        ASSERT_TRUE(probe().tap(button(GetParam().title)));
        dispatch::MainQueue::shared().drain();
        // Closed at once, without waiting for the answer.
        EXPECT_EQ(presenter->presentedViewController(), nullptr);
        auto pending = environment.shareKit.pendingShare();
        ASSERT_TRUE(pending) << GetParam().title;
        EXPECT_EQ(pending->target, GetParam().target);
        EXPECT_EQ(pending->message.title, "标题");
        EXPECT_EQ(pending->message.description, "描述");
        EXPECT_EQ(pending->message.url, "https://s.example/p");
        // Without a logo the app's icon is the picture, at its own size.
        auto thumbnail = ui::Image::fromData(std::span<const std::uint8_t>(pending->message.thumbnail));
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->size(), (ui::Size{120, 120}));

        // The share stays pending until the driver answers it, which is what lets the closing be
        // checked before any answer exists.
        ASSERT_TRUE(environment.shareKit.answerPendingShare(answer));
        dispatch::MainQueue::shared().drain();
        // Cancel and failure flash the same text; only success has its own.
        const char* answered = answer == ShareKit::ShareAnswer::Success ? "分享成功" : "分享失败";
        EXPECT_TRUE(flashed(answered));
        settle();
        // Cancel is followed by Failure with the same text, so a flash left over from one round
        // would let the next pass without a flash of its own.
        clock->advanceSeconds(3);
        dispatch::MainQueue::shared().drain();
        ASSERT_FALSE(flashed(answered)) << "the next answer's text is a new flash";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ShareSheetTargets,
                         testing::Values(TargetCase{"微信", ShareKit::ShareTarget::WechatSession},
                                         TargetCase{"朋友圈", ShareKit::ShareTarget::WechatTimeline},
                                         TargetCase{"新浪微博", ShareKit::ShareTarget::Weibo},
                                         TargetCase{"QQ", ShareKit::ShareTarget::QQFriend},
                                         TargetCase{"QQ空间", ShareKit::ShareTarget::QZone}));

TEST_F(ShareSheetTest, CopyLinkPutsTheLinkOnThePasteboardAndStaysOpen) {
    presentSheet("", "https://live.example/room/9");
    ASSERT_TRUE(probe().tap(button("复制链接")));
    EXPECT_EQ(ui::Pasteboard::general().string(), "https://live.example/room/9");
    EXPECT_TRUE(flashed("复制成功"));
    EXPECT_NE(presenter->presentedViewController(), nullptr);

    // No link and no page in front: the empty link, shared and copied all the same.
    settle();
    // Copying left the sheet up, so it has to be dismissed before another can be presented.
    presenter->dismiss(false);
    settle();
    presentSheet("", std::nullopt);
    ASSERT_TRUE(probe().tap(button("复制链接")));
    EXPECT_EQ(ui::Pasteboard::general().string(), "");
    // Taps the same sheet again, which works because copying did not close it.
    ASSERT_TRUE(probe().tap(button("QQ")));
    dispatch::MainQueue::shared().drain();
    ASSERT_TRUE(environment.shareKit.pendingShare());
    EXPECT_EQ(environment.shareKit.pendingShare()->message.url, "");
}

TEST_F(ShareSheetTest, ATapOutsideThePanelOrOnCancelClosesATapOnThePanelDoesNot) {
    auto sheet = presentSheet();
    window->layoutIfNeeded();
    // A spot of the panel's free strip above the buttons.
    auto spot = std::make_shared<ui::View>(ui::Rect{5, 2, 8, 8});
    // The spot ends at y = 10 and the first row of buttons starts at 15, so the tap lands on the
    // panel and not on a button.
    sheet->shareViewBg->addSubview(spot);
    ASSERT_TRUE(probe().tap(spot));
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(presenter->presentedViewController(), sheet);
    ASSERT_TRUE(probe().tap(button("取消")));
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(presenter->presentedViewController(), nullptr);

    presentSheet();
    // The area around the panel is a button as well, and the first one the probe finds. If the
    // sheet added its views in another order, this lookup would pick the wrong button.
    auto backdrop = probe().findAll<ui::Button>().front();
    ASSERT_TRUE(probe().tap(backdrop));
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    // Neither way of closing may hand a message to the kit.
    EXPECT_TRUE(environment.shareKit.sharedMessages().empty());
}

TEST_F(ShareSheetTest, AWebLogoBecomesAThumbnailThatFitsTheBoxAndAFailedOneTheAppIcon) {
    images.reply(kLogoHost, "GET", "/wide.png", 200, pngOf(ui::Color(1, 0, 0, 1), 300, 200));
    images.reply(kLogoHost, "GET", "/gone.png", 404, "");
    struct Case {
        std::string logo;
        ui::Size thumbnail;
    };
    // The 300 x 200 picture is halved to fit a box of 150 x 150, giving 150 x 100. The missing
    // file and the ftp address both end with the icon at 120 x 120. The ftp case names the same
    // file as the first, so only the scheme makes the difference.
    const Case cases[] = {{"https://" + kLogoHost + "/wide.png", {150, 100}},
                          {"https://" + kLogoHost + "/gone.png", {120, 120}},
                          {"ftp://" + kLogoHost + "/wide.png", {120, 120}}};
    for (const auto& c : cases) {
        // The case's own share is the one pending once WeChat has been handed it.
        const auto handed = environment.shareKit.sharedMessages().size();
        presentSheet(c.logo);
        ASSERT_TRUE(probe().tap(button("微信")));
        // The logo has to be fetched before the message can be handed over, so draining once would
        // not be enough here.
        ASSERT_TRUE(waitFor([&] { return environment.shareKit.sharedMessages().size() > handed; })) << c.logo;
        auto thumbnail =
            ui::Image::fromData(std::span<const std::uint8_t>(environment.shareKit.pendingShare()->message.thumbnail));
        ASSERT_TRUE(thumbnail) << c.logo;
        EXPECT_EQ(thumbnail->size(), c.thumbnail) << c.logo;
        // Lets this round's sheet finish closing before the next one is presented.
        settle();
    }
}

TEST_F(ShareSheetTest, CancelWhileTheLogoDownloadsStillSharesWhenItArrives) {
    images.reply(kLogoHost, "GET", "/late.png", 200, pngOf(ui::Color(0, 0, 1, 1), 100, 100));
    presentSheet("https://" + kLogoHost + "/late.png");
    ASSERT_TRUE(probe().tap(button("QQ空间")));
    ASSERT_TRUE(probe().tap(button("取消")));
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    // Closing the sheet does not withdraw the share: the download goes on, and the message is
    // handed over with no sheet on screen.
    ASSERT_TRUE(waitFor([&] { return environment.shareKit.pendingShare().has_value(); }));
    auto thumbnail =
        ui::Image::fromData(std::span<const std::uint8_t>(environment.shareKit.pendingShare()->message.thumbnail));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), (ui::Size{150, 150}));  // small logos are enlarged
}

TEST(ShareSheetThumbnail, ResizeFitsTheBoxKeepingTheShape) {
    struct Case {
        ui::Size logo;
        ui::Size fitted;
    };
    // The smaller of the two ratios of box to logo decides. For 200 x 600 these are 0.75 and 0.25,
    // so the result is 50 x 150. For 100 x 100 both are 1.5, so the logo grows.
    for (const auto& c : {Case{{100, 100}, {150, 150}}, Case{{300, 200}, {150, 100}}, Case{{200, 600}, {50, 150}}}) {
        auto logo = ui::Image::fromColor(ui::Color(0, 1, 0, 1), c.logo);
        auto fitted = SiteShareViewController::resizeImageWithImage(*logo, {150, 150});
        ASSERT_TRUE(fitted);
        EXPECT_EQ(fitted->size(), c.fitted);
        // At scale 1 a point is a pixel, so the sizes above are also the pixel sizes of the
        // picture that is sent.
        EXPECT_EQ(fitted->scale(), 1.0);
        EXPECT_EQ(fitted->pixelAt(10, 10).rgba8(), ui::Color(0, 1, 0, 1).rgba8());
    }
}

TEST_F(ShareSheetTest, SnapshotShowsTheWhitePanelWithItsButtonsOverTheDimmedScreen) {
    // The grey expected below needs a white ground under the half-opaque black.
    presenter->view()->setBackgroundColor(ui::Color(1, 1, 1, 1));
    auto sheet = presentSheet();
    sheet->view()->setBackgroundColor(ui::Color(0, 0, 0, 0.5));
    // Drawn at scale 2, so the pixel positions below are twice the points of the layout.
    auto png = ui::snapshot(*window, 2);
    // Leaves the picture in the temporary directory for looking at; the checks below use the bytes
    // in memory.
    ui::writeSnapshot(*window, testing::TempDir() + "share-sheet.png", 2);
    auto image = ui::Image::fromData(std::span<const std::uint8_t>(png));
    ASSERT_TRUE(image);
    // Pixel row 400 is point 200, well above the panel's top at 407.
    const ui::Color dimmed = image->pixelAt(20, 400);  // white under black at half opacity, above the panel
    EXPECT_NEAR(dimmed.red, 0.5, 0.01);
    EXPECT_EQ(dimmed.red, dimmed.blue);
    // Point 420 is 13 below the panel's top, and the buttons start 15 below it, so this is bare
    // panel.
    EXPECT_EQ(image->pixelAt(20, 2 * 420).rgba8(), ui::Color(1, 1, 1, 1).rgba8());  // the panel
    // The separator on top of the cancel bar.
    EXPECT_EQ(image->pixelAt(200, 2 * (667 - 45)).rgba8(), ui::Color::fromHexString("#e6e6e6").rgba8());
}
