/*
 * Checks the bars, the menu button and the page size that the root screen shows for each
 * navigation type. Each case sets the site configuration first, then builds the root inside a
 * navigation controller, with or without a slide-menu container, and waits for the first page. The
 * test then reloads, opens and closes the menu, and pushes and pops a screen, as far as the case
 * has these parts.
 */
#include <memory>
#include <string>

#include "RootScreenTest.h"
#include "kits/SlideMenuController.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/Probe.h"
#include "ui/Snapshot.h"

using namespace QVSite;
using rootscreen::RootScreenTest;
using testsupport::FakeSitePages;

namespace {

struct ChromeCase {
    const char* name;
    std::string type;
    bool inContainer;  // the application puts "t1" to "t3" into the slide-menu container
    bool menuButton;   // a menu button on the left of the bar
    bool fullScreen;   // the page fills the view; bar and status bar hidden
};

// Runs the same test once for each row of the table at the end.
class ChromeTest : public RootScreenTest, public testing::WithParamInterface<ChromeCase> {
protected:
    std::shared_ptr<QVNavViewController> showRoot() {
        auto root = QVNavViewController::create(FakeSitePages::siteUrl());
        screens.push_back(root);
        navigation = ui::NavigationController::create(root);
        // The test takes the application's part here: the table, not the screen, decides whether
        // the navigation controller sits in a container. In cases without one, the container
        // member stays null.
        if (GetParam().inContainer) {
            container = kits::SlideMenuController::create(navigation, std::make_shared<ui::ViewController>());
            window = showInWindow(container);
        } else {
            window = showInWindow(navigation);
        }
        return root;
    }

    static std::shared_ptr<ui::Button> menuButton(QVNavViewController& root) {
        auto item = root.navigationItem()->leftBarButtonItem();
        // Gives null when there is no left item, when the item has no custom view and when that
        // view is not a button.
        return item ? std::dynamic_pointer_cast<ui::Button>(item->customView()) : nullptr;
    }

    std::shared_ptr<kits::SlideMenuController> container;
};

TEST_P(ChromeTest, BuildsTheChromeOfItsNavigationType) {
    const ChromeCase& c = GetParam();
    // The configuration has to be in place before the root is created, since the chrome depends on
    // its type.
    useSiteConfig(config(c.type, items(3)));
    auto root = showRoot();
    ASSERT_TRUE(waitForPage(*root, FakeSitePages::siteUrl()));
    settle();

    auto button = menuButton(*root);
    ASSERT_EQ(button != nullptr, c.menuButton);
    if (button) {
        // The title is a single private-use character, which shows as an icon only in the right
        // font, so the font is checked as well.
        EXPECT_EQ(button->currentTitle(), std::optional<std::string>("\ue802"));
        EXPECT_EQ(button->frame().size, ui::Size(34, 34));
        EXPECT_EQ(button->titleColorForState(ui::ControlStateNormal), ui::Color::fromHexString("ff8800"));
        EXPECT_EQ(button->titleLabel()->font().name(), "icomoon");
        // After every finished load the button is made anew.
        root->didSelectNavItemWithIndex(1);
        // The index counts from zero, so index 1 opens the second of the three items, the page
        // with n=2.
        ASSERT_TRUE(waitForPage(*root, FakeSitePages::pageUrl("n=2")));
        auto fresh = menuButton(*root);
        ASSERT_TRUE(fresh);
        // The old button is still held here, so the new one cannot happen to reuse its address.
        EXPECT_NE(fresh, button);
        // The tap below has to hit the button that is in the bar now.
        button = fresh;
    }
    // The "t3" case has a container but no button, so there is nothing to tap.
    if (c.inContainer && c.menuButton) {
        ASSERT_TRUE(ui::Probe(window).tap(button));
        EXPECT_TRUE(container->isLeftOpen());
        // While open, the container covers the page and its bar; the action closes it.
        root->menuBtnAction();
        settle();
        EXPECT_FALSE(container->isLeftOpen());
    }

    EXPECT_EQ(navigation->isNavigationBarHidden(), c.fullScreen);
    // The status bar belongs to the shared application object, not to this screen's own
    // controllers.
    EXPECT_EQ(ui::Application::shared().isStatusBarHidden(), c.fullScreen);
    if (c.fullScreen) {
        EXPECT_EQ(root->webView()->frame(), root->view()->bounds());
        // A screen pushed over the root shows the bars again; coming back hides them.
        auto pushed = QVViewController::create(FakeSitePages::pageUrl("pushed=1"));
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

// Upper-case "T1" gets no menu button although "t1" does, so the type is compared with regard to
// case. An empty type also gets the plain bar. The row's name becomes part of the test name, so it
// has to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(Types, ChromeTest,
                         testing::Values(ChromeCase{"t1", "t1", true, true, false},
                                         ChromeCase{"t2", "t2", true, true, false},
                                         ChromeCase{"t3", "t3", true, false, true},
                                         ChromeCase{"None", "", false, false, false},
                                         ChromeCase{"UpperCase", "T1", false, false, false},
                                         ChromeCase{"LeadingBlank", " t6", false, false, false}),
                         [](const testing::TestParamInfo<ChromeCase>& info) { return info.param.name; });

}  // namespace
