/*
 * Checks the settings screen: its layout, the name and version line, the row that opens the system
 * settings, the row that clears the caches, and the way back. The fixture puts pictures and a
 * themed configuration in place, and presentSettings then shows the screen over a loaded site
 * screen. Tests act on it through taps in the window and read the effect from the shared
 * application, image cache, user defaults and progress HUD. The site screen stays loaded
 * underneath, so its page can show that the member's cookie outlives a clearing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/Site/WebScreens/WebScreenTest.h"
#include "QVSite/Chrome/SettingsController.h"
#include "foundation/Console.h"
#include "kits/ImageCache.h"
#include "support/app/FakePlatform.h"
#include "ui/controllers/AlertController.h"
#include "ui/controllers/Application.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/graphics/Image.h"
#include "ui/views/ImageView.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/ProgressHUD.h"
#include "ui/controllers/Snapshot.h"

using QVSite::SettingsController;
using testsupport::FakeSitePages;
using testsupport::ScratchBundle;

namespace {

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read right after the call.
void writePng(const std::filesystem::path& path, const ui::Image& image) {
    auto png = image.pngData();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
}

// The settings screen as the More menu opens it: in its own navigation controller,
// presented over the site screen, with the real engine's data store behind the web screens.
class SettingsTest : public webscreens::WebScreenTest {
protected:
    void SetUp() override {
        WebScreenTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to stop by
        // itself.
        if (IsSkipped()) return;
        const auto folder = foundation::Bundle::main().path();
        // The pictures are plain colours: the snapshot test finds the icon by this blue, and the
        // arrow has the 7 by 13 size its frame is checked for.
        writePng(folder / "icon76_76.png", *ui::Image::fromColor(ui::Color::fromRGB(0x1DADEA), {76, 76}));
        writePng(folder / "arrowIcon.png", *ui::Image::fromColor(ui::Color::fromRGB(0xC7C7CC), {7, 13}));
        // The theme colour "#E64A19" is the one the navigation bar is compared with. It is stored
        // before the screen is made, so the screen finds it when it sets up its bar.
        foundation::UserDefaults::standard().set(
            QVSite::SiteConfigCache::siteConfigKey,
            R"({"data":{"theme":{"color-t":"#E64A19","color-b":"#FFFFFF"},"nav":{"nav_theme_type":"t4"}}})");
    }

    // Returns void so that it can use ASSERT. The site page is loaded before the settings are
    // presented, because the cache test sets and reads a cookie in it.
    void presentSettings() {
        site = showScreen(QVSite::QVViewController::create(FakeSitePages::siteUrl()));
        ASSERT_TRUE(waitForPage(*site, FakeSitePages::siteUrl()));
        settings = environment.handTo(std::make_shared<SettingsController>());
        settingsNavigation = ui::NavigationController::create(settings);
        site->present(settingsNavigation, true);
        // Lets the animated presentation finish before the presented controller is checked or a
        // row tapped.
        settle();
        ASSERT_EQ(site->presentedViewController(), settingsNavigation);
    }

    // Finds a row among the direct subviews of the screen by its tag; gives null when no view has
    // the tag or when the view is not a button.
    std::shared_ptr<ui::Button> row(long tag) const {
        for (const auto& view : settings->view()->subviews()) {
            if (view->tag() == tag) return std::dynamic_pointer_cast<ui::Button>(view);
        }
        return nullptr;
    }

    std::shared_ptr<QVSite::QVViewController> site;
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<ui::NavigationController> settingsNavigation;
};

}  // namespace

// The frames follow from one another down a 375 wide screen: the icon is centred at (375 - 80) / 2
// = 147.5 and ends at 174, the label starts 10 below at 184, the first row 30 below the label's
// end at 228, and the second right after the first at 228 + 44 = 272.
TEST_F(SettingsTest, TheIconNameVersionAndTwoRowsAreLaidOutUnderTheThemedBar) {
    presentSettings();
    EXPECT_EQ(titleOf(*settings), "设置");
    EXPECT_EQ(settings->view()->backgroundColor(), ui::Color::fromRGB(0xF2F2F2));
    EXPECT_EQ(settingsNavigation->navigationBar()->tintColor(), ui::Color::fromHexString("#E64A19"));
    // The bar itself is the theme colour, under the white title and back arrow.
    EXPECT_EQ(settingsNavigation->navigationBar()->barTintColor(), ui::Color::fromHexString("#E64A19"));

    auto icon = ui::Probe(settings->view()).findAll<ui::ImageView>().at(0);
    EXPECT_EQ(icon->frame(), (ui::Rect{147.5, 94, 80, 80}));
    EXPECT_TRUE(icon->image());
    // Finding the label by its whole text also checks the text itself: name and version joined by
    // one space.
    auto label = std::dynamic_pointer_cast<ui::Label>(ui::Probe(settings->view()).findByText("演示站 1.0.0"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->frame(), (ui::Rect{0, 184, 375, 14}));
    EXPECT_EQ(label->textColor(), ui::Color::fromRGB(0x999999));

    struct Row {
        long tag;
        std::string title;
        double y;
        bool separator;
    };
    // The first row alone has a separator, as the line belongs between the two rows.
    for (const Row& r : {Row{100, "消息推送", 228, true}, Row{101, "清除缓存", 272, false}}) {
        auto button = row(r.tag);
        ASSERT_TRUE(button) << r.tag;
        EXPECT_EQ(button->frame(), (ui::Rect{0, r.y, 375, 44})) << r.tag;
        EXPECT_EQ(button->currentTitle(), r.title);
        EXPECT_EQ(button->currentTitleColor(), ui::Color::fromRGB(0x333333));
        EXPECT_EQ(button->contentHorizontalAlignment(), ui::ContentHorizontalAlignment::Left);
        EXPECT_EQ(button->contentEdgeInsets(), (ui::EdgeInsets{0, 15, 0, 0}));
        std::shared_ptr<ui::View> arrow, separator;
        for (const auto& sub : button->subviews()) {
            // The arrow is known by its tag, while the separator is recognised by its colour; a
            // change of that colour makes this search come back empty.
            if (sub->tag() == SettingsController::arrowTag) arrow = sub;
            if (sub->backgroundColor() == ui::Color::fromRGB(0xE3E3E3)) separator = sub;
        }
        ASSERT_TRUE(arrow) << r.tag;
        // The arrow ends at 353 + 7 = 360, which leaves 15 at the right, the same as the title's
        // inset at the left.
        EXPECT_EQ(arrow->frame(), (ui::Rect{353, 15, 7, 13}));
        EXPECT_EQ(separator != nullptr, r.separator) << r.tag;
        if (separator) {
            // The line is half a point high and ends with the row: 43.5 + 0.5 = 44. It starts
            // under the title at 15 and runs to the right edge, 15 + 360 = 375.
            EXPECT_EQ(separator->frame(), (ui::Rect{15, 43.5, 360, 0.5}));
        }
    }
}

// With one part missing the other stands alone, without a leading or trailing space.
TEST_F(SettingsTest, TheNameAndVersionLabelJoinsWhatTheBundleHolds) {
    struct Case {
        std::optional<std::string> name, version;
        std::string shown;
    };
    const Case cases[] = {
        {"演示站", "2.3", "演示站 2.3"}, {std::nullopt, "2.3", "2.3"}, {"演示站", std::nullopt, "演示站"}};
    for (const auto& c : cases) {
        // Passes a missing value on as nullopt and not as empty text, since an absent entry is
        // what the cases are about.
        auto asPlist = [](const std::optional<std::string>& text) -> std::optional<foundation::PlistValue> {
            if (!text) return std::nullopt;
            return ScratchBundle::text(*text);
        };
        // Made anew in each round and kept until its end, so that nameAndVersion reads this case's
        // values.
        ScratchBundle bundle{
            {{"CFBundleDisplayName", asPlist(c.name)}, {"CFBundleShortVersionString", asPlist(c.version)}}};
        EXPECT_EQ(SettingsController::nameAndVersion(environment.environment().bundle), c.shown);
    }
}

TEST_F(SettingsTest, ThePushRowOpensTheAppsSystemSettingsAndStays) {
    presentSettings();
    ASSERT_TRUE(ui::Probe(window).tapText("消息推送"));
    // Compares the whole list, so opening anything besides the settings address fails as well.
    EXPECT_EQ(ui::Application::shared().openedURLs(), (std::vector<std::string>{"app-settings:"}));
    EXPECT_EQ(site->presentedViewController(), settingsNavigation);

    foundation::Console::Capture console;
    auto other = ui::Button::create();
    // Tag 7 belongs to neither row, whose tags are 100 and 101, so the handler takes its fallback:
    // it logs "Oops" and opens nothing further.
    other->setTag(7);
    settings->btnTappedWithSender(*other);
    EXPECT_TRUE(console.contains("Oops"));
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), 1u);
}

TEST_F(SettingsTest, ClearingTheCacheAsksFirstThenEmptiesTheCachesAndSaysSo) {
    presentSettings();
    // What there is to clear: a picture in the image cache, a stored loading animation,
    // and the member's cookie in the page, which must survive.
    fixture->platform().route(testsupport::FakePlatform::mobileHost(), "GET", "/picture.png",
                              [](const testsupport::CapturedRequest&, testsupport::FakeReply& reply) {
                                  auto png = ui::Image::fromColor(ui::Color::white(), {4, 4})->pngData();
                                  reply.contentType = "image/png";
                                  reply.body.assign(png.begin(), png.end());
                              });
    const std::string picture = "https://" + testsupport::FakePlatform::mobileHost() + "/picture.png";
    bool fetched = false;
    kits::ImageCache::shared().fetch(picture, [&](std::shared_ptr<ui::Image>) { fetched = true; });
    // The fetch answers later through its callback, which sets a local variable; the test must not
    // go on, or leave, before that has happened.
    ASSERT_TRUE(waitFor([&] { return fetched; }));
    // Proves the picture is in the cache to begin with; otherwise finding it gone at the end would
    // mean nothing.
    ASSERT_TRUE(kits::ImageCache::shared().cachedImage(picture));
    auto& defaults = foundation::UserDefaults::standard();
    const std::string gif = "https://cdn.quovanta.example/loading.gif";
    // The animation is stored under its own address as key. The six bytes are the signature a GIF
    // file begins with, enough to stand for one.
    defaults.set(gif, std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'});
    evaluate(*site->webView(), "document.cookie = 'access_token=member-token; path=/'");

    ASSERT_TRUE(ui::Probe(window).tapText("清除缓存"));
    auto alerts = ui::Probe(window).alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "是否清除缓存");
    EXPECT_FALSE(alerts[0].message);
    EXPECT_EQ(alerts[0].actionTitles, (std::vector<std::string>{"确定", "取消"}));

    // "取消" only closes the question.
    ASSERT_TRUE(ui::Probe(window).tapText("取消"));
    // Gives a clearing started by mistake time to run before the picture, the animation and the
    // missing toast are checked.
    settle();
    EXPECT_TRUE(ui::Probe(window).alerts().empty());
    EXPECT_TRUE(kits::ImageCache::shared().cachedImage(picture));
    EXPECT_TRUE(defaults.bytes(gif));
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));

    // Asks a second time, as cancelling closed the first question; this time the answer is "确定".
    ASSERT_TRUE(ui::Probe(window).tapText("清除缓存"));
    alerts = ui::Probe(window).alerts();
    ASSERT_EQ(alerts.size(), 1u);
    ASSERT_TRUE(ui::Probe(window).tapText("确定"));
    settle();  // the question goes away first
    // The toast comes once the engine has cleared its caches.
    ASSERT_TRUE(waitFor([&] {
        auto toast = ui::ProgressHUD::HUDForView(window);
        return toast && toast->label()->text() == "清除成功";
    }));

    EXPECT_FALSE(kits::ImageCache::shared().cachedImage(picture));
    EXPECT_FALSE(defaults.bytes(gif));
    // The clearing picks out values such as the animation and does not wipe the user defaults: the
    // site's own address has to remain.
    EXPECT_TRUE(defaults.string(QVSite::SiteIdentity::siteUrlKey)) << "other settings stay";
    // The cookie is read back through the page, so this covers the engine's data store and not
    // just the app's own caches.
    EXPECT_NE(evaluateText(*site->webView(), "document.cookie").find("access_token=member-token"), std::string::npos);
    // A toast: it goes by itself.
    clock->advanceSeconds(3);
    // The test clock is moved by hand, so the toast's time passes without a real wait; settling
    // then runs what has fallen due.
    settle();
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));
}

TEST_F(SettingsTest, TheBackButtonClosesTheWholePresentedNavigation) {
    presentSettings();
    // The back arrow is a custom view inside the bar item, so the tap goes to that view.
    auto back = settings->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(back && back->customView());
    ASSERT_TRUE(ui::Probe(window).tap(back->customView()));
    settle();
    // The settings navigation as a whole is dismissed, and the site's own stack below still holds
    // its single screen.
    EXPECT_FALSE(site->presentedViewController());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(SettingsTest, Snapshot) {
    presentSettings();
    const auto path = std::filesystem::temp_directory_path() / "qvsite-settings.png";
    // This file, at scale 2, is for a person to look at; the checks below use a second snapshot at
    // the default scale, so pixel positions equal points.
    ASSERT_TRUE(ui::writeSnapshot(*window, path.string(), 2));
    auto image = ui::Image::fromData(ui::snapshot(*window));
    ASSERT_TRUE(image);
    // (187, 134) is the middle of the icon, 94 + 40 = 134 down. (300, 250) lies in the first row,
    // between title and arrow, and (300, 400) is below the second row, which ends at 316.
    EXPECT_EQ(image->pixelAt(187, 134), ui::Color::fromRGB(0x1DADEA)) << "the icon";
    EXPECT_EQ(image->pixelAt(300, 250), ui::Color::white()) << "a row";
    EXPECT_EQ(image->pixelAt(300, 400), ui::Color::fromRGB(0xF2F2F2)) << "the background";
}
