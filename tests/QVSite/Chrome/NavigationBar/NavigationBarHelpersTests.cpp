/*
 * Checks the helpers that fill a screen's navigation bar (back button, title label, right button)
 * and the one that dismisses a presented screen. A test makes a screen, puts it in a stack or
 * window where the case needs one, calls the helper, then reads the screen's navigation item or
 * taps the button it finds there. The fixture owns the site configuration, the window and a manual
 * clock, so colours change only through useSubColor and time moves only through settle. Taps that
 * pop or dismiss are followed by settle before the result is read.
 */
#include <gtest/gtest.h>

#include "QVSite/Chrome/AppFont.h"
#include "QVSite/Site/AppViewController.h"
#include "QVSite/Services/SiteConfig.h"
#include "QVSite/Chrome/NavigationBarHelpers.h"
#include "dispatch/Clock.h"
#include "dispatch/MainQueue.h"
#include "foundation/Json.h"
#include "support/TemporaryHome.h"
#include "ui/controllers/Application.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/views/Label.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/NavigationItem.h"
#include "ui/controllers/Window.h"

using namespace QVSite;

namespace {

// A screen with the default actions.
class PlainScreen : public AppViewController {};

// A screen that replaces both actions, as the site screens do.
class OwnActionsScreen : public AppViewController {
public:
    // Counts the call and leaves the stack alone, so a test can tell this action from the default
    // one, which would really pop the screen.
    void popViewController() override { ++pops; }
    // Keeps only the sender's address for a comparison; the test has to hold the button itself for
    // as long as it uses the pointer.
    void rightNavTappedWithSender(ui::Button& sender) override { tappedWith = &sender; }
    int pops = 0;
    ui::Button* tappedWith = nullptr;
};

class NavigationBarTest : public testing::Test {
protected:
    void SetUp() override {
        // The application object is shared by the whole process, so it is reset before and after a
        // test to keep state from leaking between them.
        ui::Application::shared().reset();
        // With the manual clock in place, delayed main-queue work becomes due only when settle
        // advances the time, not by real waiting.
        dispatch::MainQueue::shared().setClock(clock);
        useSubColor("#1DADEA");
    }
    void TearDown() override { ui::Application::shared().reset(); }

    // The site configuration of the moment, the screens hand to the helpers, now names this
    // secondary colour.
    void useSubColor(const std::string& color) {
        // The colour is pasted between two raw strings, so "#1DADEA" ends the text with
        // "color-b":"#1DADEA"}}. The parse result is dereferenced unchecked, so the colour must
        // hold no quote or backslash that would break the JSON. Assigning to the member replaces
        // the whole configuration, and a helper sees the new colour the next time it is called
        // with it.
        config =
            SiteConfig(*foundation::Json::parse(R"({"theme":{"color-t":"#333333","color-b":")" + color + R"("}})"));
    }

    // root, then `top` pushed over it, in a visible window.
    std::shared_ptr<ui::NavigationController> stackOf(std::shared_ptr<ui::ViewController> top) {
        // The stack gets a root of its own, so it holds two screens once `top` is pushed and there
        // is something left to pop back to.
        auto navigation = ui::NavigationController::create(std::make_shared<PlainScreen>());
        // Stored in the fixture rather than in a local, so the window outlives this function while
        // the test taps its buttons.
        window = ui::Window::create();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        navigation->pushViewController(std::move(top), false);
        settle();
        return navigation;
    }
    // The first drain runs what is already queued, the added second makes work that was delayed by
    // up to that long due, and the second drain runs it.
    void settle() {
        dispatch::MainQueue::shared().drain();
        clock->advanceSeconds(1);
        dispatch::MainQueue::shared().drain();
    }

    // Declared first, so it is built before the other members and destroyed after them.
    testsupport::TemporaryHome home;
    SiteConfig config{foundation::Json()};
    std::shared_ptr<dispatch::ManualClock> clock = std::make_shared<dispatch::ManualClock>();
    std::shared_ptr<ui::Window> window;
};

// Expects exactly two items, the spacer at index 0 and the button at index 1. Another count, or a
// custom view that is not a button, gives null, so callers that go on to read the button assert on
// the result first.
std::shared_ptr<ui::Button> rightButtonOf(ui::ViewController& screen) {
    const auto& items = screen.navigationItem()->rightBarButtonItems();
    return items.size() == 2 ? std::dynamic_pointer_cast<ui::Button>(items[1]->customView()) : nullptr;
}

}  // namespace

TEST_F(NavigationBarTest, BackButtonPopsTheScreenOffItsStack) {
    auto screen = std::make_shared<PlainScreen>();
    auto navigation = stackOf(screen);
    auto button = setupBackButton(*screen);

    EXPECT_TRUE(screen->navigationItem()->hidesBackButton());
    // The bar places the button; its size stays.
    EXPECT_EQ(button->frame().size, ui::Size(34, 34));
    auto back = ui::Image::named("back");
    ASSERT_TRUE(back);
    ASSERT_TRUE(button->imageForState(ui::ControlStateNormal));
    // Compares the encoded bytes rather than the pointers, so two separate image objects with the
    // same picture count as equal.
    EXPECT_EQ(button->imageForState(ui::ControlStateNormal)->pngData(), back->pngData());
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem()->customView(), button);
    ASSERT_TRUE(button->tap());
    settle();
    // Root and screen made two; after the pop only the root is left.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_NE(navigation->topViewController(), screen);
}

// Here the screen is the window's root and has no navigation controller above it. The tap is still
// accepted, yet the root stays as it was.
TEST_F(NavigationBarTest, BackButtonOutsideANavigationControllerDoesNothing) {
    auto screen = std::make_shared<PlainScreen>();
    window = ui::Window::create();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    auto button = setupBackButton(*screen);
    EXPECT_TRUE(button->tap());
    settle();
    EXPECT_EQ(window->rootViewController(), screen);
}

TEST_F(NavigationBarTest, ScreensOwnActionsRunInsteadOfTheDefaults) {
    auto screen = std::make_shared<OwnActionsScreen>();
    auto navigation = stackOf(screen);
    setupBackButton(*screen)->tap();
    // A null image for the pressed state is accepted.
    setupRightButtonWithImage(*screen, ui::Image::fromColor(ui::Color::black()), nullptr, config);
    auto right = rightButtonOf(*screen);
    ASSERT_TRUE(right);
    right->tap();
    settle();

    EXPECT_EQ(screen->pops, 1);
    EXPECT_EQ(screen->tappedWith, right.get());
    // The default back action would have popped the screen. It is still on top because the
    // override only counted the call.
    EXPECT_EQ(navigation->topViewController(), screen);
}

TEST_F(NavigationBarTest, ButtonsHoldTheirScreenWeakly) {
    auto screen = std::make_shared<OwnActionsScreen>();
    // The test holds both buttons itself, so they live on after the screen and can still be
    // triggered below.
    auto back = setupBackButton(*screen);
    setupRightButtonWithImage(*screen, nullptr, nullptr, config);
    auto right = rightButtonOf(*screen);
    std::weak_ptr<OwnActionsScreen> weak = screen;
    screen.reset();
    // The local pointer was the last outside owner, so a strong reference from a button's action
    // back to the screen would keep it alive and fail here.
    EXPECT_TRUE(weak.expired());
    // Taps after the screen went do nothing (and do not crash).
    back->sendActions(ui::ControlEventTouchUpInside);
    right->sendActions(ui::ControlEventTouchUpInside);
}

TEST_F(NavigationBarTest, SecondBackButtonReplacesTheFirst) {
    auto screen = std::make_shared<PlainScreen>();
    auto first = setupBackButton(*screen);
    auto second = setupBackButton(*screen);
    // `first` keeps the old button alive, so the new one cannot reuse its address and the
    // comparison is reliable.
    EXPECT_NE(first, second);
    ASSERT_EQ(screen->navigationItem()->leftBarButtonItems().size(), 1u);
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem()->customView(), second);
}

TEST_F(NavigationBarTest, TitleLabelTakesTheSiteColourAndFollowsItsChanges) {
    auto screen = std::make_shared<PlainScreen>();
    setupTitleViewWithTitle(*screen, "首页", config);
    auto label = std::dynamic_pointer_cast<ui::Label>(screen->navigationItem()->titleView());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "首页");
    EXPECT_EQ(label->textColor(), ui::Color::fromHexString("#1DADEA"));
    EXPECT_EQ(label->font(), appFont(17));
    EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center);
    // The screen is in no window and has had no layout pass, so the width must come from the
    // helper itself.
    EXPECT_GT(label->frame().size.width, 0);

    useSubColor("#FF0000");
    setupTitleViewWithTitle(*screen, "论坛", config);
    // The same label object is updated in place on the second call, which also brings in the
    // changed colour.
    EXPECT_EQ(screen->navigationItem()->titleView(), label);
    EXPECT_EQ(label->text(), "论坛");
    EXPECT_EQ(label->textColor(), ui::Color::fromHexString("#FF0000"));
}

TEST_F(NavigationBarTest, TitleLabelMadeElsewhereIsReusedWithItsFont) {
    auto screen = std::make_shared<PlainScreen>();
    auto own = ui::Label::create();
    // Differs from the appFont(17) of a label the helper makes, so a font overwritten by the
    // helper would show.
    auto font = ui::Font::boldSystem(11);
    own->setFont(font);
    screen->navigationItem()->setTitleView(own);
    setupTitleViewWithTitle(*screen, "设置", config);
    EXPECT_EQ(screen->navigationItem()->titleView(), own);
    EXPECT_EQ(own->text(), "设置");
    EXPECT_EQ(own->font(), font);
    EXPECT_EQ(own->textColor(), ui::Color::fromHexString("#1DADEA"));
}

TEST_F(NavigationBarTest, RightButtonIsReplacedNotAddedAndSitsBehindANegativeSpace) {
    auto screen = std::make_shared<PlainScreen>();
    auto normal = ui::Image::fromColor(ui::Color::black());
    auto pressed = ui::Image::fromColor(ui::Color::white());
    setupRightButtonWithImage(*screen, normal, pressed, config);
    auto first = rightButtonOf(*screen);
    // Changed between the two calls, so the tint read at the end tells which configuration the
    // remaining button was built with.
    useSubColor("#00FF00");
    setupRightButtonWithImage(*screen, normal, pressed, config);

    const auto& items = screen->navigationItem()->rightBarButtonItems();
    // Adding instead of replacing would leave four items, two spacers and two buttons.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->kind(), ui::BarButtonItem::Kind::FixedSpace);
    EXPECT_EQ(items[0]->width(), -15);
    auto button = rightButtonOf(*screen);
    ASSERT_TRUE(button);
    EXPECT_NE(button, first);
    EXPECT_EQ(button->frame(), ui::Rect(0, 0, 34, 34));
    EXPECT_EQ(button->imageForState(ui::ControlStateNormal), normal);
    EXPECT_EQ(button->imageForState(ui::ControlStateHighlighted), pressed);
    EXPECT_EQ(button->tintColor(), ui::Color::fromHexString("#00FF00"));
}

TEST_F(NavigationBarTest, DismissViewControllerTakesAwayThePresentedScreen) {
    // Called on the presented screen itself, or on the screen that presented it.
    for (bool onPresenter : {false, true}) {
        SCOPED_TRACE(onPresenter ? "on the presenter" : "on the presented screen");
        // Root, presented screen and window are made afresh in both passes, so the second does not
        // start from what the first dismissed.
        auto root = std::make_shared<PlainScreen>();
        auto presented = std::make_shared<PlainScreen>();
        window = ui::Window::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        root->present(presented, false);
        settle();
        // Makes sure the screen really was presented; otherwise the null check after the dismissal
        // would pass without proving anything.
        ASSERT_EQ(root->presentedViewController(), presented);

        (onPresenter ? root : presented)->dismissViewController();
        settle();
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(window->rootViewController(), root);
    }
}
