#include <memory>
#include <optional>
#include <string>

#include "RootScreenTest.h"
#include "kits/DropDownMenu.h"
#include "kits/SwipeView.h"
#include "ui/controllers/Application.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/views/CollectionView.h"
#include "ui/graphics/Color.h"
#include "ui/controllers/Probe.h"

using namespace QVSite;
using rootscreen::RootScreenTest;
using testsupport::FakeSitePages;

namespace {

enum class Bar { none, tabs, strip, dropDown };

struct ChromeCase {
    const char* name;
    std::string type;
    bool inContainer;  // the application puts "t1" to "t3" into the slide-menu container
    bool menuButton;   // a menu button on the left of the bar
    bool fullScreen;   // the page fills the view; bar and status bar hidden
    Bar bar;
    ui::Rect webFrame;  // the page's frame once the chrome is built
};

class ChromeTest : public RootScreenTest, public testing::WithParamInterface<ChromeCase> {
protected:
    static std::shared_ptr<ui::Button> menuButton(QVNavViewController& root) {
        auto item = root.navigationItem()->leftBarButtonItem();
        return item ? std::dynamic_pointer_cast<ui::Button>(item->customView()) : nullptr;
    }
};

TEST_P(ChromeTest, BuildsTheChromeOfItsNavigationType) {
    const ChromeCase& c = GetParam();
    useSiteConfig(config(c.type, items(3)));
    auto root = showRoot(c.inContainer);
    ASSERT_TRUE(waitForPage(*root, FakeSitePages::siteUrl()));
    settle();
    keepSnapshot(std::string("chrome-") + c.name);

    EXPECT_EQ(root->webView()->frame(), c.webFrame);
    ui::Probe probe(root->view());
    auto tabs = probe.findAll<ui::CollectionView>();
    auto strips = probe.findAll<kits::SwipeView>();
    ASSERT_EQ(tabs.size(), c.bar == Bar::tabs ? 1u : 0u);
    ASSERT_EQ(strips.size(), c.bar == Bar::strip ? 1u : 0u);
    EXPECT_EQ(root->dropMenu != nullptr, c.bar == Bar::dropDown);
    if (c.bar == Bar::tabs) {
        EXPECT_EQ(tabs[0]->frame(), ui::Rect(0, c.webFrame.maxY(), 375, 50));
        EXPECT_EQ(tabs[0]->visibleCells().size(), 3u);
        EXPECT_EQ(tabs[0]->backgroundColor(), ui::Color::fromHexString("#fafafa"));
    }
    if (c.bar == Bar::strip) {
        EXPECT_EQ(strips[0]->frame(), ui::Rect(0, 0, 375, 40));
        EXPECT_EQ(strips[0]->numberOfItems(), 3u);
        EXPECT_EQ(strips[0]->backgroundColor(), ui::Color::white());
    }

    auto button = menuButton(*root);
    ASSERT_EQ(button != nullptr, c.menuButton);
    if (button) {
        EXPECT_EQ(button->currentTitle(), std::optional<std::string>("\ue802"));
        EXPECT_EQ(button->frame().size, ui::Size(34, 34));
        EXPECT_EQ(button->titleColorForState(ui::ControlStateNormal), ui::Color::fromHexString("ff8800"));
        EXPECT_EQ(button->titleLabel()->font().name(), "icomoon");
        // After every finished load the button is made anew.
        root->didSelectNavItemWithIndex(1);
        ASSERT_TRUE(waitForPage(*root, FakeSitePages::pageUrl("n=2")));
        auto fresh = menuButton(*root);
        ASSERT_TRUE(fresh);
        EXPECT_NE(fresh, button);
        button = fresh;
    }
    if (c.inContainer && c.menuButton) {
        ASSERT_TRUE(ui::Probe(window).tap(button));
        EXPECT_TRUE(container->isLeftOpen());
        // While open, the container covers the page and its bar; the action closes it.
        root->menuBtnAction();
        settle();
        EXPECT_FALSE(container->isLeftOpen());
    }
    if (c.bar == Bar::dropDown) {
        ASSERT_TRUE(ui::Probe(window).tap(button));
        EXPECT_EQ(root->dropMenu->superview(), root->view());
        keepSnapshot(std::string("chrome-") + c.name + "-open");
        ASSERT_TRUE(ui::Probe(window).tap(button));
        EXPECT_FALSE(root->dropMenu->superview());
    }

    EXPECT_EQ(navigation->isNavigationBarHidden(), c.fullScreen);
    EXPECT_EQ(ui::Application::shared().isStatusBarHidden(), c.fullScreen);
    if (c.fullScreen) {
        EXPECT_EQ(root->webView()->frame(), root->view()->bounds());
        // A screen pushed over the root shows the bars again; coming back hides them.
        auto pushed = QVViewController::create(FakeSitePages::pageUrl("pushed=1"));
        environment.handTo(pushed);
        screens.push_back(pushed);
        navigation->pushViewController(pushed, false);
        settle();
        EXPECT_FALSE(navigation->isNavigationBarHidden());
        EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());
        navigation->popViewController(false);
        settle();
        EXPECT_TRUE(navigation->isNavigationBarHidden());
        EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
    }
}

// A first run: the main screen is built from the shipped configuration, then the platform
// serves another navigation type. The root screen keeps the type it was built with until
// the next start, after every load.
TEST_F(RootScreenTest, AServedNavigationTypeWaitsForTheNextStart) {
    struct Case {
        std::string built, served;
        bool inContainer, menuButton, tabs;
    };
    const Case cases[] = {{"t1", "t4", true, true, false}, {"t4", "t1", false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.built + " then " + c.served);
        // The one item is the site's index page under another title.
        const std::vector<std::array<std::string, 3>> again = {
            {"again", FakeSitePages::siteUrl() + "?title=again", "\uf015"}};
        useSiteConfig(config(c.built, again));
        auto root = showRoot(c.inContainer);
        ASSERT_TRUE(waitForPage(*root, FakeSitePages::siteUrl()));
        settle();
        useSiteConfig(config(c.served, again));
        // The index page's answer clears the left button, and the chrome puts its own back,
        // once the page has named its title.
        root->didSelectNavItemWithIndex(0);
        ASSERT_TRUE(waitFor([&] { return titleOf(*root) == "again"; }));
        settle();

        EXPECT_EQ(root->navType(), c.built);
        auto item = root->navigationItem()->leftBarButtonItem();
        auto button = item ? std::dynamic_pointer_cast<ui::Button>(item->customView()) : nullptr;
        ASSERT_EQ(button != nullptr, c.menuButton);
        if (button) {
            ASSERT_TRUE(ui::Probe(window).tap(button));
            EXPECT_TRUE(container->isLeftOpen());
        }
        EXPECT_EQ(ui::Probe(root->view()).findAll<ui::CollectionView>().size(), c.tabs ? 1u : 0u);
        window->setRootViewController(nullptr);
        container.reset();
    }
}

// The page fills the view below the bar: 667 - 64.
const ui::Rect plain(0, 0, 375, 603);

INSTANTIATE_TEST_SUITE_P(
    Types, ChromeTest,
    testing::Values(ChromeCase{"t1", "t1", true, true, false, Bar::none, plain},
                    ChromeCase{"t2", "t2", true, true, false, Bar::none, plain},
                    ChromeCase{"t3", "t3", true, false, true, Bar::none, ui::Rect(0, 0, 375, 667)},
                    ChromeCase{"t4", "t4", false, false, false, Bar::tabs, ui::Rect(0, 0, 375, 553)},
                    ChromeCase{"t5", "t5", false, false, false, Bar::strip, ui::Rect(0, 40, 375, 563)},
                    ChromeCase{"t6", "t6", false, true, false, Bar::dropDown, plain},
                    ChromeCase{"None", "", false, false, false, Bar::none, plain},
                    ChromeCase{"UpperCase", "T4", false, false, false, Bar::none, plain},
                    ChromeCase{"LeadingBlank", " t6", false, false, false, Bar::none, plain}),
    [](const testing::TestParamInfo<ChromeCase>& info) { return info.param.name; });

}  // namespace
