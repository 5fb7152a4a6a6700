/*
 * Works the site's share page through its script calls and the screen's more button, and checks
 * the gallery, share sheet, saved QR code and menu that result. PageShareTest serves the pictures
 * from the fake platform and opens the page; QrSave runs a table of device states on top of that
 * setup. Scripts go out through run, which ignores their answer, so tests wait for something
 * presented, flashed, opened or requested before checking the outcome.
 */
#include "QVSite/App/Hosts.h"
#include "QVSite/Chrome/PopoverTableView.h"
#include "QVSite/Chrome/SettingsController.h"
#include "QVSite/Share/SiteShareViewController.h"
#include "WebScreenTest.h"
#include "kits/GalleryViewController.h"
#include "kits/ImageCache.h"
#include "kits/PopoverView.h"
#include "ui/controllers/Application.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Pasteboard.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/ProgressHUD.h"
#include "ui/controllers/Snapshot.h"

using namespace QVSite;
using testsupport::FakeSitePages;
using webscreens::WebScreenTest;

namespace {

// Returns the PNG bytes as a string, the form in which reply bodies are given. One flat color per
// picture lets a single pixel tell them apart.
std::string pngOf(const ui::Color& color, double width, double height) {
    auto bytes = ui::Image::fromColor(color, {width, height})->pngData();
    return std::string(bytes.begin(), bytes.end());
}

std::string pictureUrl(const std::string& name) { return FakeSitePages::siteUrl() + "img/" + name; }

// The site's share page in front, with pictures to show and a QR code to save.
class PageShareTest : public WebScreenTest {
protected:
    void SetUp() override {
        WebScreenTest::SetUp();
        // A skip in the base set-up returns only from that function, so this one has to stop by
        // itself before it uses the fixture.
        if (IsSkipped()) return;
        // The cache is shared across tests, so a picture loaded by an earlier one could otherwise
        // still be in memory.
        kits::ImageCache::shared().clearMemoryCache();
        auto& platform = fixture->platform();
        platform.reply(Hosts::webHost, "GET", "/img/red.png", 200, pngOf(ui::Color(1, 0, 0, 1), 40, 30));
        platform.reply(Hosts::webHost, "GET", "/img/blue.png", 200, pngOf(ui::Color(0, 0, 1, 1), 40, 30));
        platform.reply(Hosts::webHost, "GET", "/img/qr.png", 200, pngOf(ui::Color(0, 0, 0, 1), 64, 64));
        // 6 * 1024 * 1024 is 6291456 bytes, served with status 200, so the failure has to come
        // from the body and not from the reply's status.
        platform.reply(Hosts::webHost, "GET", "/img/big.png", 200, std::string(6 * 1024 * 1024, 'x'));
        screen = showScreen(QVViewController::create(FakeSitePages::shareUrl()));
        ASSERT_TRUE(waitForPage(*screen, FakeSitePages::shareUrl()));
    }

    void run(const std::string& script) { evaluate(*screen->webView(), script); }
    // Gives null both when nothing is presented and when the presented screen is of another kind,
    // so it can be polled.
    std::shared_ptr<kits::GalleryViewController> gallery() const {
        return std::dynamic_pointer_cast<kits::GalleryViewController>(screen->presentedViewController());
    }
    // Searches all the panels on the window, so the text is found even when another panel is there
    // too.
    bool flashed(const std::string& text) const {
        for (const auto& hud : ui::ProgressHUD::allHUDsForView(window)) {
            if (hud->label()->text() == text) return true;
        }
        return false;
    }
    // Compares one pixel as 8-bit values, so small floating-point differences do not matter. A
    // missing view or image counts as not shown, which lets callers poll during a download. The
    // picture must reach past pixel (5, 5); the smallest one used here is 20 by 20.
    static bool shows(const std::shared_ptr<ui::ImageView>& view, const ui::Color& color) {
        return view && view->image() && view->image()->pixelAt(5, 5).rgba8() == color.rgba8();
    }

    std::shared_ptr<QVViewController> screen;
};

}  // namespace

TEST_F(PageShareTest, ShowPicturesOpensTheGalleryOnThePagesPicturesAndASecondOneReplacesThem) {
    run("showPictures(['" + pictureUrl("red.png") + "', '" + pictureUrl("blue.png") + "'], 1)");
    ASSERT_TRUE(waitFor([&] { return gallery() != nullptr; }));
    settle();
    EXPECT_EQ(screen->photoGallery()->photoItems.size(), 2u);
    EXPECT_EQ(gallery()->currentIndex(), 1);
    // The gallery opened on page 1, yet page 0 must fill as well, without anyone paging to it.
    ASSERT_TRUE(waitFor([&] { return shows(gallery()->pageImageView(1), ui::Color(0, 0, 1, 1)); }));
    ASSERT_TRUE(waitFor([&] { return shows(gallery()->pageImageView(0), ui::Color(1, 0, 0, 1)); }));
    EXPECT_EQ(screen->photoGallery()->provideDisplacementItem(1), screen->photoGallery()->photoItems[1].imageView);
    // Two pictures have indexes 0 and 1, so 2 is the first one past the end and must give null.
    EXPECT_EQ(screen->photoGallery()->provideDisplacementItem(2), nullptr);

    // The first gallery has to be gone before the next call, or the wait for a gallery below would
    // be met by the old one.
    ASSERT_TRUE(ui::Probe(window).tapAccessibilityLabel(kits::GalleryViewController::closeAccessibilityLabel));
    settle();
    ASSERT_EQ(screen->presentedViewController(), nullptr);

    // No file, an oversized download, a picture; an index past the end opens on the last.
    run("showPictures(['file:///etc/hostname', '" + pictureUrl("big.png") + "', '" + pictureUrl("red.png") + "'], 9)");
    ASSERT_TRUE(waitFor([&] { return gallery() != nullptr; }));
    settle();
    EXPECT_EQ(screen->photoGallery()->photoItems.size(), 3u);
    // Index 9 with 3 items is brought down to 3 - 1 = 2.
    EXPECT_EQ(gallery()->currentIndex(), 2);
    ASSERT_TRUE(waitFor([&] { return shows(gallery()->pageImageView(2), ui::Color(1, 0, 0, 1)); }));
    // The big picture's view is empty before its download as well, so the check for no image waits
    // until the request has been made.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& request : fixture->platform().requests()) {
            if (request.path == "/img/big.png") return true;
        }
        return false;
    }));
    settle();
    // Entries that cannot be shown keep their place with an empty view, so the indexes still match
    // the list the page passed.
    EXPECT_EQ(gallery()->pageImageView(0)->image(), nullptr);
    EXPECT_EQ(gallery()->pageImageView(1)->image(), nullptr);
}

TEST_F(PageShareTest, ShowPicturesThatCannotBeShownIsDropped) {
    // Messages arrive in order: once the sheet of the last one shows, the others were handled.
    run("showPictures([], 0); showPictures(['" + pictureUrl("red.png") +
        "'], '0'); post('showPictures', 'x'); share()");
    ASSERT_TRUE(waitFor([&] { return screen->presentedViewController() != nullptr; }));
    EXPECT_TRUE(std::dynamic_pointer_cast<SiteShareViewController>(screen->presentedViewController()));
    // Each earlier call fails in its own way: an empty list, an index given as text, and a body
    // that is a bare string.
    EXPECT_TRUE(screen->photoGallery()->photoItems.empty());
}

TEST_F(PageShareTest, PicturesInHandComeBeforeURLsAndShowFromTheGivenPresenter) {
    auto picker = std::make_shared<ui::ViewController>();
    screen->present(picker, false);
    settle();
    auto green = ui::Image::fromColor(ui::Color(0, 1, 0, 1), {20, 20});
    // The picker is already presented by the screen, so the gallery has to be presented from the
    // picker passed in, not from the screen that owns photoGallery.
    screen->photoGallery()->showPhotoGallery(*picker, {green}, {pictureUrl("red.png")}, 0);
    settle();
    auto shown = std::dynamic_pointer_cast<kits::GalleryViewController>(picker->presentedViewController());
    ASSERT_TRUE(shown);
    ASSERT_EQ(screen->photoGallery()->photoItems.size(), 2u);
    EXPECT_EQ(screen->photoGallery()->photoItems[0].imageView->image(), green);
    // The item for the URL exists at once, after the picture in hand, but its image arrives only
    // with the download.
    EXPECT_EQ(screen->photoGallery()->photoItems[1].imageView->image(), nullptr);
    EXPECT_TRUE(shows(shown->pageImageView(0), ui::Color(0, 1, 0, 1)));
    ASSERT_TRUE(waitFor([&] { return shows(shown->pageImageView(1), ui::Color(1, 0, 0, 1)); }));
}

TEST_F(PageShareTest, TheShareMessagePresentsTheSheetForThePageWhoseLinkIsThePageInFront) {
    // The page's share information is asked for once the page has loaded; the sheet shares what has arrived.
    ASSERT_TRUE(waitFor([&] { return screen->shareSite && screen->shareSite->shareTitle == "分享页"; }));
    run("share()");
    ASSERT_TRUE(waitFor([&] { return screen->presentedViewController() != nullptr; }));
    settle();
    auto sheet = std::dynamic_pointer_cast<SiteShareViewController>(screen->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->shareSite, screen->shareSite);
    EXPECT_EQ(sheet->shareSite->shareTitle, "分享页");
    ASSERT_TRUE(ui::Probe(window).tapText("复制链接"));
    EXPECT_EQ(ui::Pasteboard::general().string(), FakeSitePages::shareUrl());
}

// One row of the QrSave table: a picture, two device states and the expected outcome. A saved
// picture and a flash can go together: without WeChat the code is kept and only the scanner stays
// closed.
struct ScanCase {
    const char* name;
    const char* picture;  // under /img/, or a whole URL
    bool wechatInstalled;
    bool albumOpen;
    int saved;
    const char* flash;  // "" for none
    bool opensScanner;
};

class QrSave : public PageShareTest, public testing::WithParamInterface<ScanCase> {};

TEST_P(QrSave, SavesTheCodeAndOpensWechatsScannerOrSaysWhy) {
    const ScanCase& c = GetParam();
    if (c.wechatInstalled) ui::Application::shared().addOpenableScheme("weixin");
    environment.photoAlbum.setAccessGranted(c.albumOpen);
    // A value with :// is passed on as it stands, so the file address reaches the page unchanged,
    // while qr.png becomes an address under img/.
    const std::string url = std::string(c.picture).find("://") == std::string::npos ? pictureUrl(c.picture) : c.picture;
    run("wechatScan('" + url + "')");
    const std::string expected = c.flash;
    // Either a flash or an opened URL ends the wait. A row with an empty flash can end only by an
    // opened URL, because empty text is not searched for.
    ASSERT_TRUE(waitFor([&] {
        return (!expected.empty() && flashed(expected)) || !ui::Application::shared().openedURLs().empty();
    })) << c.name;
    settle();
    EXPECT_EQ(environment.photoAlbum.savedPictures().size(), static_cast<size_t>(c.saved)) << c.name;
    if (c.saved) {
        auto saved = ui::Image::fromFile(environment.photoAlbum.savedPictures().front().string());
        ASSERT_TRUE(saved);
        // The size matches the served QR picture, so the file in the album is that picture at full
        // size.
        EXPECT_EQ(saved->size(), (ui::Size{64, 64}));
    }
    const auto& opened = ui::Application::shared().openedURLs();
    // The whole list is compared, so a row that expects the scanner also fails if any other URL
    // was opened.
    EXPECT_EQ(opened == std::vector<std::string>{"weixin://dl/scan"}, c.opensScanner) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, QrSave,
    testing::Values(ScanCase{"with WeChat", "qr.png", true, true, 1, "", true},
                    ScanCase{"without WeChat", "qr.png", false, true, 1, "请先安装微信", false},
                    ScanCase{"album refused", "qr.png", true, false, 0, "保存失败,请再次保存二维码", false},
                    ScanCase{"no such picture", "missing.png", true, true, 0, "保存失败,请再次保存二维码", false},
                    ScanCase{"too large", "big.png", true, true, 0, "保存失败,请再次保存二维码", false},
                    ScanCase{"not a web address", "file:///etc/hostname", true, true, 0, "保存失败,请再次保存二维码",
                             false}));

TEST_F(PageShareTest, TheMoreButtonShowsTheMenuWhoseRowsActOnTheScreen) {
    auto moreButton = [&] { return screen->navigationItem()->rightBarButtonItems().back()->customView(); };
    // Taps the button and returns the menu inside the pop-over. A missed tap, a pop-over that is
    // not showing or other content gives null, so each caller asserts on the result.
    auto openMenu = [&]() -> std::shared_ptr<PopoverTableView> {
        if (!ui::Probe(window).tap(moreButton())) return nullptr;
        if (!screen->popover || !screen->popover->isShowing()) return nullptr;
        return std::dynamic_pointer_cast<PopoverTableView>(screen->popover->contentView());
    };
    settle();
    auto menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(screen->popover->superview(), window);
    EXPECT_EQ(menu->frame().size, (ui::Size{140, 176}));
    EXPECT_EQ(screen->popover->options().color, ui::Color(0.5, 0.5, 0.5, 1));
    settle();
    // Nothing compares this picture; it is written to the temporary directory for viewing.
    ui::writeSnapshot(*window, testing::TempDir() + "more-menu.png");

    // Share: the sheet over a dimmed screen, at once.
    ASSERT_TRUE(menu->tapRow(ui::IndexPath::forRow(2)));
    EXPECT_FALSE(screen->popover->isShowing());
    auto sheet = std::dynamic_pointer_cast<SiteShareViewController>(screen->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->view()->backgroundColor(), ui::Color(0, 0, 0, 0.5));
    EXPECT_EQ(sheet->shareSite, screen->shareSite);
    // The sheet has to be dismissed before the more button is tapped again for the next row.
    ASSERT_TRUE(ui::Probe(window).tapText("取消"));
    settle();

    // Home: the site's URL; refresh: the page shown last.
    menu = openMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->tapRow(ui::IndexPath::forRow(0)));
    EXPECT_FALSE(screen->popover->isShowing());
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::siteUrl()));
    EXPECT_EQ(screen->webView()->url(), FakeSitePages::siteUrl());
    // Marks where new requests begin. Going home has already requested /, so the search below
    // starts at this index and only the refresh can satisfy it.
    const auto loadsBefore = fixture->platform().requests().size();
    menu = openMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->tapRow(ui::IndexPath::forRow(1)));
    ASSERT_TRUE(waitFor([&] {
        const auto& requests = fixture->platform().requests();
        for (size_t i = loadsBefore; i < requests.size(); ++i) {
            if (requests[i].path == "/") return true;
        }
        return false;
    }));
    ASSERT_TRUE(waitFor([&] { return !screen->webView()->isLoading(); }));
    settle();

    // A new tap replaces the pop-over; settings closes it and presents the settings screen.
    auto first = screen->popover;
    menu = openMenu();
    ASSERT_TRUE(menu);
    // first still holds the earlier pop-over, so the new one cannot reuse its address and the
    // comparison is reliable.
    EXPECT_NE(screen->popover, first);
    ASSERT_TRUE(menu->tapRow(ui::IndexPath::forRow(3)));
    EXPECT_FALSE(screen->popover->isShowing());
    settle();
    // The settings screen is presented inside a navigation controller of its own, as the only
    // entry on that stack.
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(screen->presentedViewController());
    ASSERT_TRUE(presented);
    ASSERT_EQ(presented->viewControllers().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<QVSite::SettingsController>(presented->topViewController()));
}
