/*
 * Checks the slide-out menu of a "t1" site: the member header, the item rows, their marking and
 * what a tap does. The fixture stores a configuration and routes the profile and avatar requests
 * to a fake platform; showMainScreen then builds the root screen, menu and container and waits for
 * the page. Opening the menu is what starts the work, since it looks for a token, asks for the
 * profile and marks the rows for the page shown. Taps end either in a recorder standing in for the
 * root screen or in the real root screen, whose web view shows the page. The menu width and status
 * bar options are static, so the fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/Site/WebScreens/WebScreenTest.h"
#include "QVSite/Fixtures/RefusedAccessTokens.h"
#include "QVSite/Networking/CommunityURL.h"
#include "QVSite/Chrome/QVNavViewController.h"
#include "QVSite/Chrome/QVSliderMenuController.h"
#include "foundation/Url.h"
#include "kits/ImageCache.h"
#include "kits/SlideMenuController.h"
#include "kits/SlideMenuOptions.h"
#include "support/app/FakePlatform.h"
#include "ui/text/Font.h"
#include "ui/graphics/Image.h"
#include "ui/views/ImageView.h"
#include "ui/graphics/Painter.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/Snapshot.h"

using QVSite::QVSliderMenuController;
using testsupport::FakeReply;
using testsupport::FakeSitePages;

namespace {

// Two plain colours tell the pictures apart: this one is the default avatar from the bundle, the
// next the one the fake platform serves.
const ui::Color kArtworkAvatar = ui::Color::fromRGB(0xB0BEC5);
const ui::Color kServedAvatar = ui::Color::fromRGB(0xE91E63);

// The temporary stream closes the file at the end of the statement, so the picture is complete
// before a screen loads it.
void writePng(const std::filesystem::path& path, const ui::Image& image) {
    auto png = image.pngData();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
}

// Copies by iterators and not as a C string, because PNG data contains zero bytes.
std::string pngBytes(const ui::Color& colour) {
    auto png = ui::Image::fromColor(colour, {60, 60})->pngData();
    return std::string(png.begin(), png.end());
}

// Stands in for the root screen as the menu's delegate and notes the tapped indexes in order,
// without loading anything.
struct NavItemRecorder : QVSite::NavItemDelegate {
    std::vector<int64_t> indexes;
    void didSelectNavItemWithIndex(int64_t index) override { indexes.push_back(index); }
};

// The main screen of a "t1" site as start-up builds it: the site screen for the site URL in
// a navigation controller, in the slide-menu container with the side menu on the left, over
// the fake platform and the real engine.
class SideMenuTest : public webscreens::WebScreenTest {
protected:
    void SetUp() override {
        // From the build's bundle, which outlives every test: the font system keeps reading the
        // file it was first given, and a scratch bundle's copy goes with its test.
        static const bool iconFont =
            ui::Font::registerFontFile("icomoon", (std::filesystem::path(QV_RESOURCES_DIR) / "icomoon.ttf").string());
        // The static above registers the font once per process, on the first test's run; later
        // tests just check the remembered result.
        ASSERT_TRUE(iconFont);
        WebScreenTest::SetUp();
        // The base SetUp may skip the test, and a skip does not end this function by itself.
        if (IsSkipped()) return;
        const auto folder = foundation::Bundle::main().path();
        writePng(folder / "avatar.png", *ui::Image::fromColor(kArtworkAvatar, {60, 60}));
        // Just the top left quarter is painted, in white at 0.2; the rest is transparent, so the
        // header's theme colour shows through unchanged there.
        writePng(folder / "navbg.png", *ui::Image::render({40, 40}, 1, [](ui::Painter& p) {
                     p.fillRect({0, 0, 20, 20}, ui::Color{1, 1, 1, 0.2});
                 }));
        // The image cache is shared by the tests of the process. An avatar left from an earlier
        // test could otherwise appear without being fetched.
        kits::ImageCache::shared().clearMemoryCache();
        // A default list for tests that bring none. A test that wants other items calls useConfig
        // again before showMainScreen.
        useConfig("#1DADEA", "#FFFFFF",
                  {{"首页", FakeSitePages::siteUrl(), "\uf015"},
                   {"页面", FakeSitePages::pageUrl("from=menu"), "\uf086"},
                   {"我的", FakeSitePages::siteUrl() + "auth/me", "\uf007"}});
        fixture->platform().route(
            FakePlatform::mobileHost(), "GET", "/club/apiv1/me",
            [this](const testsupport::CapturedRequest&, FakeReply& reply) { reply.body = profileBody; });
        fixture->platform().route(FakePlatform::mobileHost(), "GET", "/avatar.png",
                                  [](const testsupport::CapturedRequest&, FakeReply& reply) {
                                      reply.contentType = "image/png";
                                      reply.body = pngBytes(kServedAvatar);
                                  });
        kits::SlideMenuOptions::hideStatusBar = false;
    }
    // Puts the static options back before the base class takes its part down, so tests of other
    // screens do not inherit this menu's width.
    void TearDown() override {
        kits::SlideMenuOptions::leftViewWidth = 270;
        kits::SlideMenuOptions::hideStatusBar = true;
        WebScreenTest::TearDown();
    }

    using FakePlatform = testsupport::FakePlatform;
    struct Item {
        std::string title, link, icon;
    };
    // Writes the stored configuration and nothing else. A configuration the service has already
    // read stays in its cache, so a test that changes it after the screen is built must reset that
    // cache too. theme becomes "color-t" and sub "color-b".
    void useConfig(const std::string& theme, const std::string& sub, const std::vector<Item>& items) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& item : items)
            list.push_back({{"title", item.title}, {"link", item.link}, {"icon", item.icon}});
        nlohmann::json reply = {{"data",
                                 {{"theme", {{"color-t", theme}, {"color-b", sub}}},
                                  {"nav", {{"nav_theme_type", "t1"}, {"items", list}}}}}};
        foundation::UserDefaults::standard().set(QVSite::SiteConfigCache::siteConfigKey, reply.dump());
    }

    // The main screen, its page loaded, with the menu closed. Its root is a plain site screen
    // and the menu reports to the recorder, unless the root screen itself is asked for.
    void showMainScreen(const std::string& url = FakeSitePages::siteUrl(), bool rootScreen = false) {
        // The plain screen has no items of its own, so the menu takes the service's configuration;
        // with the root screen it is replaced by that screen's, which keeps row numbers and items
        // in step.
        auto config = environment.services().config->siteConfig();
        if (rootScreen) {
            auto screen = QVSite::QVNavViewController::create(environment, environment.services(), url);
            // As start-up does: the menu shows the root screen's items.
            config = screen->siteConfig();
            root = screen;
        } else {
            root = QVSite::QVViewController::create(url);
        }
        environment.handTo(root);
        screens.push_back(root);
        navigation = ui::NavigationController::create(root);
        menu = environment.handTo(std::make_shared<QVSliderMenuController>(environment, config));
        // Has to be set before the container is created below, which takes its left width from the
        // options.
        kits::SlideMenuOptions::leftViewWidth = menu->kSliderWidth;
        container = kits::SlideMenuController::create(navigation, menu);
        // Left out for the root screen, because there the menu must find its delegate by itself,
        // which one of the tests checks.
        if (!rootScreen) menu->setNavItemDelegate(recorder);
        window = showInWindow(container);
        // Waits for the page because the marked row and the cookie token both depend on what the
        // web view has loaded.
        ASSERT_TRUE(waitForPage(*root, url));
    }

    // Settling lets the menu come fully into view before its rows or header are looked at.
    void openMenu() {
        container->openLeft();
        settle();
    }

    // Two thirds of the container the menu sits in.
    double twoThirdsOfContainer() const { return container->view()->bounds().width() * 2 / 3; }

    // Gives null when the table has no cell for the row or the cell is of another type.
    std::shared_ptr<QVSite::SiteNavTableViewCell> cell(std::size_t row) {
        return std::dynamic_pointer_cast<QVSite::SiteNavTableViewCell>(menu->tableView->cellForRowAt({0, row}));
    }

    // The platform records the page's and pictures' requests as well, so the profile requests are
    // picked out by path.
    std::vector<testsupport::CapturedRequest> profileRequests() const {
        std::vector<testsupport::CapturedRequest> found;
        for (const auto& request : fixture->platform().requests()) {
            if (request.path == "/club/apiv1/me") found.push_back(request);
        }
        return found;
    }

    std::string avatarUrl() const { return "https://" + FakePlatform::mobileHost() + "/avatar.png"; }
    // Looks at the middle pixel of a 60 by 60 picture, which is enough as the test pictures have
    // one colour; false when there is no picture.
    bool showsAvatar(const ui::Color& colour) const {
        auto image = menu->avatar->image();
        return image && image->pixelAt(30, 30) == colour;
    }

    // The reply to the profile request; set it before the menu is opened, as opening sends the
    // request.
    std::string profileBody;
    std::shared_ptr<QVSite::QVViewController> root;
    std::shared_ptr<QVSliderMenuController> menu;
    std::shared_ptr<kits::SlideMenuController> container;
    // Held by the fixture, so the recorder lives as long as the menu that reports to it.
    std::shared_ptr<NavItemRecorder> recorder = std::make_shared<NavItemRecorder>();
};

}  // namespace

TEST_F(SideMenuTest, TheHeaderShowsTheMembersAvatarAndNicknameFromTheKeychainToken) {
    profileBody = R"({"nick":"小明","avatar":{"mid":")" + avatarUrl() + R"(","tiny":"x"}})";
    // Saved before the screen is shown, so the token is there when the menu opens and looks for
    // one.
    foundation::Keychain::shared().save(QVSite::accessTokenKey(), "keychain-token");
    showMainScreen();
    // The page's cookie holds another token, which the keychain's makes unnecessary.
    evaluate(*root->webView(), "document.cookie = 'access_token=page-token; path=/'");
    // Loading the page changes nothing in the header: the signed-out name and default avatar stay
    // until the menu is opened.
    EXPECT_EQ(menu->name->text(), "登录");
    EXPECT_TRUE(showsAvatar(kArtworkAvatar));

    openMenu();
    // Waits for both, since the name comes with the profile while the avatar needs a further
    // request.
    ASSERT_TRUE(waitFor([&] { return menu->name->text() == "小明" && showsAvatar(kServedAvatar); }));
    auto requests = profileRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host, FakePlatform::mobileHost());
    // Compares the whole cookie map, so the page's token or any other cookie sent along would fail
    // here.
    EXPECT_EQ(requests[0].cookies, (std::map<std::string, std::string>{{"access_token", "keychain-token"}}));
}

TEST_F(SideMenuTest, WithoutAKeychainTokenTheRootPagesCookieIsUsed) {
    profileBody = R"({"nick":"页面用户"})";
    showMainScreen();
    // The cookie is set after the page has loaded and before the menu opens, so the menu must read
    // it from the web view when it comes into view.
    evaluate(*root->webView(), "document.cookie = 'access_token=page-token; path=/'");
    openMenu();
    ASSERT_TRUE(waitFor([&] { return menu->name->text() == "页面用户"; }));
    auto requests = profileRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].cookies.at("access_token"), "page-token");
    EXPECT_TRUE(showsAvatar(kArtworkAvatar)) << "no avatar address keeps the default picture";
}

TEST_F(SideMenuTest, NoTokenAnywherePutsTheSignedOutHeaderBackWithoutARequest) {
    showMainScreen();
    // Puts an outdated name and picture into the header first. Without them the check would also
    // pass if the menu had done nothing.
    menu->name->setText("旧名字");
    menu->avatar->setImage(ui::Image::fromColor(kServedAvatar, {60, 60}));
    openMenu();
    ASSERT_TRUE(waitFor([&] { return menu->name->text() == "登录"; }));
    EXPECT_TRUE(showsAvatar(kArtworkAvatar));

    // A token that would name more cookies than its own is not sent either.
    for (const auto& token : qvtest::refusedAccessTokens()) {
        // PrintToString escapes characters that would not show in the failure message as they are.
        SCOPED_TRACE(testing::PrintToString(token));
        menu->name->setText("旧名字");
        // Calls the method directly with the token, without going through the keychain or the
        // page. The name is checked right after, so the signed-out header must be back before the
        // call returns.
        menu->getAvatar(token);
        EXPECT_EQ(menu->name->text(), "登录");
    }
    settle();
    // Checked once after settling, so it covers the opened menu and the refused tokens together.
    EXPECT_TRUE(profileRequests().empty());
}

TEST_F(SideMenuTest, UnusableRepliesLeaveTheHeaderAsItWas) {
    showMainScreen();
    struct Case {
        const char* what;
        bool success;
        std::optional<std::string> json;
        std::string name;
        bool avatarKept;
    };
    // A working address, so the unsuccessful reply would visibly change the avatar if its body
    // were used in spite of the failure.
    const std::string served = avatarUrl();
    // The name and the avatar are judged separately: a reply with an unusable avatar address still
    // sets the name, and one without a nick empties it. In each of these cases the avatar must
    // stay.
    const std::vector<Case> cases = {
        {"unsuccessful reply", false, R"({"nick":"x","avatar":{"mid":")" + served + R"("}})", "before", true},
        {"not JSON", true, std::nullopt, "before", true},
        {"no nick empties the name", true, R"({"avatar":{"mid":"ftp://x/a.png"}})", "", true},
        {"an address that is not http", true, R"({"nick":"甲","avatar":{"mid":"ftp://x/a.png"}})", "甲", true},
        {"an http address that is no URL", true, R"({"nick":"乙","avatar":{"mid":"http://[bad"}})", "乙", true},
        {"avatar not an object", true, R"({"nick":"丙","avatar":"https://x/a.png"})", "丙", true},
    };
    for (const auto& c : cases) {
        menu->name->setText("before");
        // Kept as a pointer and compared as one below, so even a new picture of the same colour
        // would count as a change.
        auto kept = ui::Image::fromColor(kServedAvatar, {60, 60});
        menu->avatar->setImage(kept);
        net::SimpleReply reply;
        reply.success = c.success;
        reply.status = c.success ? 200 : 500;
        // Without text the reply carries no JSON, which is how the "not JSON" case is expressed.
        if (c.json) reply.json = foundation::Json::parse(*c.json);
        QVSliderMenuController::handleProfileReply(environment.environment().mainQueue, menu, reply);
        // The reply is applied by way of the main queue handed in, so the header is read after the
        // queue has run.
        settle();
        EXPECT_EQ(menu->name->text(), c.name) << c.what;
        EXPECT_EQ(menu->avatar->image() == kept, c.avatarKept) << c.what;
    }

    // A menu gone before the reply is left alone.
    net::SimpleReply reply;
    reply.success = true;
    reply.json = foundation::Json::parse(R"({"nick":"late"})");
    std::weak_ptr<QVSliderMenuController> gone;
    {
        // The menu dies at the end of this block, which leaves the weak pointer expired before the
        // reply is handled.
        auto other = std::make_shared<QVSliderMenuController>(environment, environment.services().config->siteConfig());
        gone = other;
    }
    QVSliderMenuController::handleProfileReply(environment.environment().mainQueue, gone, reply);
    // There is no value left to check; the test passes when the queued work finds the menu gone
    // and runs through.
    settle();
}

TEST_F(SideMenuTest, RowsListTheItemsAndMarkThoseWhoseLinkIsThePageShown) {
    // Two items open the page shown; one differs from it only by a trailing slash.
    const std::string shown = FakeSitePages::pageUrl("from=menu");
    useConfig("#1DADEA", "#FFFFFF",
              {{"首页", FakeSitePages::siteUrl(), "\uf015"},
               {"页面", shown, "\uf086"},
               {"同页", shown, "\uf007"},
               {"斜杠", shown + "/", "\uf007"}});
    showMainScreen(shown);
    openMenu();
    ASSERT_EQ(menu->tableView->numberOfRows(0), 4u);
    // Links are compared exactly: both items with the shown address are marked, while the one with
    // a trailing slash counts as another page.
    const bool current[] = {false, true, true, false};
    const ui::Color theme = ui::Color::fromHexString("#1DADEA");
    const ui::Color grey = ui::Color::fromRGB(0x666666);
    for (std::size_t row = 0; row < 4; ++row) {
        auto c = cell(row);
        ASSERT_TRUE(c) << row;
        // The height fits the labels: 7.5 above, 30 for the label and 7.5 below make 45.
        EXPECT_EQ(menu->tableView->rectForRow({0, row}).size.height, 45) << row;
        EXPECT_EQ(c->themeColorView->isHidden(), !current[row]) << row;
        // The secondary colour is white here, so the marked row uses the theme colour; the test
        // with a dark secondary colour covers the other choice.
        EXPECT_EQ(c->titleLabel->textColor(), current[row] ? theme : grey) << row;
        EXPECT_EQ(c->iconLabel->textColor(), current[row] ? theme : grey) << row;
        if (current[row]) {
            EXPECT_EQ(c->themeColorView->backgroundColor(), theme) << row;
        }
        EXPECT_EQ(c->selectionStyle(), ui::TableViewCellSelectionStyle::None);
        // The icon font draws every icon: glyph and title side by side.
        EXPECT_FALSE(c->iconLabel->isHidden());
        EXPECT_EQ(c->iconLabel->frame(), (ui::Rect{25, 7.5, 20, 30}));
        // The icon ends at 25 + 20 = 45 and the title starts 10 further on, at 55.
        EXPECT_EQ(c->titleLabel->frame(), (ui::Rect{55, 7.5, 75, 30}));
    }
    EXPECT_EQ(cell(1)->titleLabel->text(), "页面");
    EXPECT_EQ(cell(1)->iconLabel->text(), "\uf086");
    EXPECT_EQ(menu->name->textColor(), ui::Color::fromHexString("#FFFFFF"));

    // The menu follows the page shown each time it comes into view.
    container->closeLeft();
    settle();
    // Changes the page while the menu is closed, so the new marking can come from nothing but the
    // next opening.
    ASSERT_TRUE(root->loadURLText(FakeSitePages::siteUrl()));
    ASSERT_TRUE(
        waitFor([&] { return !root->webView()->isLoading() && root->webView()->url() == FakeSitePages::siteUrl(); }));
    openMenu();
    // The first item links to the site URL and takes over the mark from the second.
    EXPECT_FALSE(cell(0)->themeColorView->isHidden());
    EXPECT_TRUE(cell(1)->themeColorView->isHidden());
}

TEST_F(SideMenuTest, ADarkSecondaryColourHighlightsInItselfAndGreysTheName) {
    // The secondary colour "#333333" is dark, unlike the white of the other tests, and this is
    // what decides the highlight.
    useConfig("#E64A19", "#333333", {{"首页", FakeSitePages::siteUrl(), "\uf015"}});
    showMainScreen();
    openMenu();
    const ui::Color dark = ui::Color::fromHexString("#333333");
    EXPECT_EQ(cell(0)->titleLabel->textColor(), dark);
    EXPECT_EQ(cell(0)->themeColorView->backgroundColor(), dark);
    // The name turns grey instead of taking the dark secondary colour, while the avatar's border
    // keeps the theme colour.
    EXPECT_EQ(menu->name->textColor(), ui::Color::fromRGB(0x666666));
    EXPECT_EQ(menu->avatar->layer().borderColor, ui::Color::fromHexString("#E64A19"));
}

TEST_F(SideMenuTest, WithoutUsableIconsTheTitlesTakeTheIconsPlace) {
    // One item has a usable icon and the other an empty one. A single missing icon is enough to
    // hide the icons in both rows, which keeps the titles in line.
    useConfig("#1DADEA", "#FFFFFF", {{"首页", FakeSitePages::siteUrl(), "\uf015"}, {"无图标", "x", ""}});
    showMainScreen();
    openMenu();
    for (std::size_t row = 0; row < 2; ++row) {
        EXPECT_TRUE(cell(row)->iconLabel->isHidden()) << row;
        // The title moves from 55 to the icon's place at 25 and widens from 75 to 100.
        EXPECT_EQ(cell(row)->titleLabel->frame(), (ui::Rect{25, 7.5, 100, 30})) << row;
    }
}

TEST_F(SideMenuTest, NoItemsShowOnlyTheHeader) {
    useConfig("#1DADEA", "#FFFFFF", {});
    showMainScreen();
    openMenu();
    EXPECT_EQ(menu->tableView->numberOfRows(0), 0u);
    // The header must exist even with an empty table, as it is the way to the member's page.
    ASSERT_TRUE(menu->tableView->tableHeaderView());
    // The menu, and its header across it, take two thirds of the container's width.
    EXPECT_EQ(menu->view()->frame(), (ui::Rect{0, 0, twoThirdsOfContainer(), container->view()->bounds().height()}));
    EXPECT_EQ(menu->tableView->tableHeaderView()->frame(), (ui::Rect{0, 0, twoThirdsOfContainer(), 160}));
}

TEST_F(SideMenuTest, ATappedItemGoesToTheDelegateAndClosesTheMenu) {
    showMainScreen();
    openMenu();
    ASSERT_TRUE(menu->tableView->tapRow({0, 2}));
    // The delegate gets the row number counted from zero, so the third row arrives as 2.
    EXPECT_EQ(recorder->indexes, (std::vector<int64_t>{2}));
    EXPECT_FALSE(container->isLeftOpen());

    // Without a delegate a tap only closes the menu.
    menu->setNavItemDelegate({});
    // The first tap closed the menu, so it is opened again. The root is a plain site screen here,
    // which leaves the menu no delegate to report to.
    openMenu();
    ASSERT_TRUE(menu->tableView->tapRow({0, 1}));
    // The recorder still holds the single index from before, so the second tap did not reach it.
    EXPECT_EQ(recorder->indexes.size(), 1u);
    EXPECT_FALSE(container->isLeftOpen());
}

TEST_F(SideMenuTest, TheHeaderOpensTheMembersPageInTheRootScreen) {
    showMainScreen();
    openMenu();
    // The header's button is found by its accessibility label, so that label is part of what this
    // test depends on.
    ASSERT_TRUE(ui::Probe(window).tapAccessibilityLabel("personal page"));
    EXPECT_FALSE(container->isLeftOpen());
    // Waits for the address alone; whether the page has finished loading does not matter here.
    ASSERT_TRUE(waitFor([&] { return root->webView()->url() == FakeSitePages::siteUrl() + "auth/me"; }));
}

TEST_F(SideMenuTest, Snapshot) {
    profileBody = R"({"nick":"小明","avatar":{"mid":")" + avatarUrl() + R"("}})";
    foundation::Keychain::shared().save(QVSite::accessTokenKey(), "keychain-token");
    showMainScreen();
    openMenu();
    // The avatar arrives after the name, and the picture should show both.
    ASSERT_TRUE(waitFor([&] { return menu->name->text() == "小明" && showsAvatar(kServedAvatar); }));
    settle();
    const auto path = std::filesystem::temp_directory_path() / "qvsite-side-menu.png";
    ASSERT_TRUE(ui::writeSnapshot(*window, path.string(), 2));
    // Taken apart from the file above and at the default scale, so that positions can be given in
    // points.
    auto image = ui::Image::fromData(ui::snapshot(*window));
    ASSERT_TRUE(image);
    // The header's background is the theme colour under the artwork; the current row's bar too.
    EXPECT_EQ(image->pixelAt(static_cast<int>(twoThirdsOfContainer()) - 5, 140), ui::Color::fromHexString("#1DADEA"));
    // The header is 160 high and rows are 45, so y = 180 falls in the first row. Its link is the
    // page shown, which is why its bar is visible at the left edge.
    EXPECT_EQ(image->pixelAt(1, 160 + 20), ui::Color::fromHexString("#1DADEA"));
}

TEST_F(SideMenuTest, OnTheRootScreenAnItemOpensItsPageThere) {
    useConfig("#1DADEA", "#FFFFFF",
              {{"首页", FakeSitePages::siteUrl(), "\uf015"},
               {"页面", FakeSitePages::pageUrl("from=menu"), "\uf086"},
               {"占位", "javascript:;", "\uf007"}});
    // Uses the real root screen in place of the recorder, so a tap goes all the way to the web
    // view.
    showMainScreen(FakeSitePages::siteUrl(), true);
    ASSERT_EQ(menu->navItemDelegate(), std::dynamic_pointer_cast<QVSite::NavItemDelegate>(root));

    // A swipe brings the menu out, as the kit lets a person do.
    ASSERT_TRUE(ui::Probe(window).swipe(container->view(), {200, 0}));
    // Lets the swipe's movement end before the menu is asked whether it is open.
    settle();
    ASSERT_TRUE(container->isLeftOpen());
    ASSERT_TRUE(menu->tableView->tapRow({0, 1}));
    EXPECT_FALSE(container->isLeftOpen());
    // Asks for the address and the end of loading together, because the placeholder check further
    // down needs a web view at rest.
    ASSERT_TRUE(waitFor([&] {
        return !root->webView()->isLoading() && root->webView()->url() == FakeSitePages::pageUrl("from=menu");
    }));

    // The placeholder item loads nothing.
    openMenu();
    ASSERT_TRUE(menu->tableView->tapRow({0, 2}));
    // Without this pause a load that had not yet begun would go unnoticed by the next two checks.
    settle();
    EXPECT_FALSE(root->webView()->isLoading());
    EXPECT_EQ(root->webView()->url(), FakeSitePages::pageUrl("from=menu"));
    EXPECT_FALSE(container->isLeftOpen());

    // Back in the menu, the page now shown is the one marked.
    openMenu();
    // The mark has moved from the first row to the second without the menu being built anew.
    EXPECT_TRUE(cell(0)->themeColorView->isHidden());
    EXPECT_FALSE(cell(1)->themeColorView->isHidden());
}

TEST_F(SideMenuTest, ARowOpensTheItemItShowsAfterANewerConfigurationArrived) {
    // The screen and its menu are built from the default list, in which the second item is "页面".
    showMainScreen(FakeSitePages::siteUrl(), true);
    // The platform's reply reorders the site's items after the main screen was built.
    useConfig("#1DADEA", "#FFFFFF",
              {{"页面", FakeSitePages::pageUrl("from=menu"), "\uf086"},
               {"我的", FakeSitePages::siteUrl() + "auth/me", "\uf007"},
               {"首页", FakeSitePages::siteUrl(), "\uf015"}});
    // useConfig has changed just the stored text; without this reset the service would go on
    // giving the old configuration and the test would prove nothing.
    environment.services().config->siteConfigCache().resetSiteConfigCache();
    openMenu();
    // Opening the menu after the change must not reorder its rows. In the newer list the second
    // item is "我的", so a row resolved there would open "auth/me".
    ASSERT_EQ(cell(1)->titleLabel->text(), "页面");
    ASSERT_TRUE(menu->tableView->tapRow({0, 1}));
    ASSERT_TRUE(
        waitFor([&] { return !root->webView()->isLoading() && root->webView()->url() != FakeSitePages::siteUrl(); }));
    // The row said "页面": its page opens, not the page of the newer list's second item.
    EXPECT_EQ(root->webView()->url(), FakeSitePages::pageUrl("from=menu"));
}
