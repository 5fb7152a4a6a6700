/*
 * Checks a navigation controller end to end: which appearance callbacks its stack changes cause,
 * who owns the controllers in the stack, where the top view lies relative to the bars, and how bar
 * and toolbar items are laid out and tapped. Recording controllers append their callbacks to a
 * shared log, which the tests compare with an exact sequence. Most tests put the controller in a
 * window first, change the stack or an item, and then settle the main queue and the clock so that
 * transitions finish before the results are read. Expected frames assume a window 375 points wide.
 */
#include <gtest/gtest.h>

#include <functional>

#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "support/UiTest.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/text/Font.h"
#include "ui/controls/GestureRecognizer.h"
#include "ui/graphics/Image.h"
#include "ui/views/Label.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/NavigationItem.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Toolbar.h"

using namespace testsupport;
using namespace ui;

using NavigationControllerTest = UiTest;

// Each case runs on a new stack and compares the whole log, so a missing, extra or reordered
// callback fails it. Animated and unanimated pushes must give the same sequence.
TEST_F(NavigationControllerTest, AppearanceCallbacksOfStackChanges) {
    struct Case {
        const char* name;
        std::function<void(NavigationController&, std::shared_ptr<Recorder>, std::shared_ptr<Recorder>)> change;
        Log expected;
    };
    // The stack starts as root "a" with "b" pushed on top; "c" is spare.
    std::vector<Case> cases = {
        {"push",
         [](NavigationController& nav, auto, auto c) { nav.pushViewController(c, true); },
         {"c:load", "b:willDisappear", "c:willAppear", "b:didDisappear", "c:didAppear"}},
        {"pop",
         [](NavigationController& nav, auto, auto) { nav.popViewController(true); },
         {"a:load", "b:willDisappear", "a:willAppear", "b:didDisappear", "a:didAppear"}},
        {"push without animation",
         [](NavigationController& nav, auto, auto c) { nav.pushViewController(c, false); },
         {"c:load", "b:willDisappear", "c:willAppear", "b:didDisappear", "c:didAppear"}},
        {"pop to root over two",
         [](NavigationController& nav, auto, auto c) {
             // The pop starts before the queue has run, so it overtakes the unfinished push. That
             // is why "c" gets willAppear but no didAppear, and why "b:didDisappear", which
             // belongs to the push, arrives only after the pop's own will calls.
             nav.pushViewController(c, false);
             nav.popToRootViewController(true);
         },
         {"c:load", "b:willDisappear", "c:willAppear", "a:load", "c:willDisappear", "a:willAppear", "b:didDisappear",
          "c:didDisappear", "a:didAppear"}},
        {"replace the stack",
         [](NavigationController& nav, auto a, auto c) {
             // Only the top changes, from "b" to "c", so the log equals that of a plain push. "a"
             // stays covered and is neither loaded nor told anything.
             nav.setViewControllers({a, c}, false);
         },
         {"c:load", "b:willDisappear", "c:willAppear", "b:didDisappear", "c:didAppear"}},
    };
    for (const auto& testCase : cases) {
        auto a = recorder("a");
        auto b = recorder("b");
        auto c = recorder("c");
        auto nav = NavigationController::create(a);
        // "b" goes on before the window exists, so "a" is covered from the start and its view is
        // not loaded. The pop cases therefore expect "a:load" when it is first uncovered, while
        // "b:load" falls into the log that showInWindow clears.
        nav->pushViewController(b, false);
        auto window = showInWindow(nav);

        testCase.change(*nav, a, c);
        settle();
        EXPECT_EQ(*log, testCase.expected) << testCase.name;
    }
}

TEST_F(NavigationControllerTest, ShowingTheNavigationControllerMakesOnlyTheTopControllerAppear) {
    auto a = recorder("a");
    auto b = recorder("b");
    auto nav = NavigationController::create(a);
    nav->pushViewController(b, false);
    EXPECT_TRUE(log->empty()) << "nothing appears before the navigation controller is on screen";
    EXPECT_EQ(b->navigationController(), nav);

    auto window = Window::create();
    // Setting the root controller is enough to load the top view and send willAppear at once. Only
    // didAppear waits for the queue and clock.
    window->setRootViewController(nav);
    EXPECT_EQ(*log, (Log{"b:load", "b:willAppear"}));
    settle();
    EXPECT_EQ(*log, (Log{"b:load", "b:willAppear", "b:didAppear"}));
    EXPECT_FALSE(a->isViewLoaded());
}

TEST_F(NavigationControllerTest, PopReturnsTheTopControllerAndReleasesIt) {
    auto nav = NavigationController::create(recorder("a"));
    auto window = showInWindow(nav);
    // The block below lets the local pointer to "b" go, so from then on the stack is what keeps it
    // alive and the weak pointer can reveal a leak.
    std::weak_ptr<ViewController> weak;
    {
        auto b = recorder("b");
        weak = b;
        nav->pushViewController(b, true);
        settle();
        EXPECT_EQ(b->navigationController(), nav);
    }
    auto popped = nav->popViewController(true);
    EXPECT_EQ(popped, weak.lock());
    EXPECT_EQ(popped->navigationController(), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // Both steps come before the expiry check: the returned pointer is itself an owner, and
    // settling lets the animated pop finish.
    popped.reset();
    settle();
    EXPECT_TRUE(weak.expired());

    EXPECT_EQ(nav->popViewController(true), nullptr) << "the root stays";
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(NavigationControllerTest, PopToRootAnswersThePoppedControllersAndReleasesThem) {
    auto root = recorder("root");
    auto nav = NavigationController::create(root);
    auto window = showInWindow(nav);
    std::vector<std::weak_ptr<ViewController>> weak;
    // The loop's own pointer dies at each turn, leaving the stack as owner. The weak pointers keep
    // the push order for the comparison below.
    for (const char* name : {"b", "c", "d"}) {
        auto controller = recorder(name);
        weak.push_back(controller);
        nav->pushViewController(controller, false);
    }
    settle();
    auto popped = nav->popToRootViewController(false);
    ASSERT_EQ(popped.size(), 3u);
    // The popped controllers come back from the bottom up: index 0 is "b", pushed first, and index
    // 2 is "d", the former top.
    EXPECT_EQ(popped[0], weak[0].lock());
    EXPECT_EQ(popped[2], weak[2].lock());
    EXPECT_EQ(nav->topViewController(), root);
    popped.clear();
    settle();
    for (const auto& w : weak) EXPECT_TRUE(w.expired());
    EXPECT_EQ(nav->viewIfLoaded()->subviews().size(), 3u) << "root view, bar and toolbar only";
}

TEST_F(NavigationControllerTest, PushingAControllerAlreadyInTheStackIsRefused) {
    auto a = recorder("a");
    auto nav = NavigationController::create(a);
    // The capture has to exist before the push, since it is what receives the refusal message.
    foundation::Console::Capture capture;
    nav->pushViewController(a, false);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(capture.contains("more than once"));
}

TEST_F(NavigationControllerTest, TheTopViewSitsUnderAnOpaqueBarAndUnderATranslucentOne) {
    struct Case {
        bool translucent;
        bool barHidden;
        bool toolbarShown;
        bool toolbarTranslucent;
        Rect expected;
    };
    // The bar ends at 20 + 44 = 64. An opaque visible bar pushes the top view down to 64, leaving
    // 667 - 64 = 603, and an opaque toolbar takes another 44, leaving 559. Translucent or hidden
    // bars take no room, so the view fills 375 by 667.
    for (const auto& c :
         {Case{true, false, false, true, {0, 0, 375, 667}}, Case{false, false, false, true, {0, 64, 375, 603}},
          Case{false, true, false, true, {0, 0, 375, 667}}, Case{false, false, true, false, {0, 64, 375, 559}},
          Case{true, false, true, true, {0, 0, 375, 667}}}) {
        auto top = recorder("top");
        auto nav = NavigationController::create(top);
        nav->navigationBar()->setTranslucent(c.translucent);
        nav->setNavigationBarHidden(c.barHidden);
        nav->toolbar()->setTranslucent(c.toolbarTranslucent);
        nav->setToolbarHidden(!c.toolbarShown);
        auto window = showInWindow(nav);
        EXPECT_EQ(top->view()->frame(), c.expected)
            << "translucent " << c.translucent << " hidden " << c.barHidden << " toolbar " << c.toolbarShown;
        // Hiding the bar does not move it: its frame is the same in each case and only the hidden
        // flag differs.
        EXPECT_EQ(nav->navigationBar()->frame(), Rect(0, 20, 375, 44));
        EXPECT_EQ(nav->navigationBar()->isHidden(), c.barHidden);
        EXPECT_EQ(nav->toolbar()->isHidden(), !c.toolbarShown);
    }
}

TEST_F(NavigationControllerTest, BarShowsTheTopItemsTitleItemsAndBackButton) {
    auto a = recorder("a");
    a->setTitle("首页");
    auto b = recorder("b");
    b->setTitle("详情");
    auto nav = NavigationController::create(a);
    auto window = showInWindow(nav);
    auto bar = nav->navigationBar();
    EXPECT_EQ(bar->backButton(), nullptr) << "no back button on the root";
    // Without a title view of its own, the item's title is shown in a label that the bar makes,
    // hence the cast.
    auto title = std::dynamic_pointer_cast<Label>(bar->shownTitleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "首页");

    nav->pushViewController(b, false);
    settle();
    ASSERT_TRUE(bar->backButton());
    // The back button is named after the controller underneath, here "a", and not after the one on
    // screen.
    EXPECT_EQ(bar->backButton()->accessibilityLabel(), "首页");

    // A custom left item replaces the back button; clearing it with the back
    // button hidden leaves the left side empty.
    auto custom = Button::create(Rect(0, 0, 30, 30));
    // No settling is needed between the following changes: the bar follows its top item at once,
    // so each expectation reads the result of the setter just above it.
    b->navigationItem()->setHidesBackButton(true);
    b->navigationItem()->setLeftBarButtonItem(BarButtonItem::withCustomView(custom));
    EXPECT_EQ(bar->backButton(), nullptr);
    EXPECT_EQ(custom->superview(), bar);
    b->navigationItem()->setLeftBarButtonItem(nullptr);
    EXPECT_EQ(custom->superview(), nullptr);
    EXPECT_EQ(bar->backButton(), nullptr);
    b->navigationItem()->setHidesBackButton(false);
    EXPECT_NE(bar->backButton(), nullptr);

    auto titleView = Label::create(Rect(0, 0, 100, 20));
    b->navigationItem()->setTitleView(titleView);
    EXPECT_EQ(bar->shownTitleView(), titleView);
    // Centred in the 375 by 44 bar: x = (375 - 100) / 2 = 137.5 and y = (44 - 20) / 2 = 12.
    EXPECT_EQ(titleView->frame(), Rect(137.5, 12, 100, 20));
}

TEST_F(NavigationControllerTest, ATitleViewThatChangesItsSizeIsCentredAgain) {
    auto top = recorder("top");
    auto nav = NavigationController::create(top);
    auto window = showInWindow(nav);
    auto bar = nav->navigationBar();
    auto title = Label::create(Rect(0, 0, 100, 20));
    top->navigationItem()->setTitleView(title);
    ASSERT_EQ(title->frame(), Rect(137.5, 12, 100, 20));
    // A new text fitted in place, as a screen does when its page names a new title; the
    // next layout pass (every drawing runs one) centres it again.
    struct Case {
        Size size;
        Rect placed;
    };
    // The same centring for each new size: a width of 66 gives x = (375 - 66) / 2 = 154.5, and 200
    // by 24 gives x = 87.5 and y = (44 - 24) / 2 = 10.
    for (const Case& c : {Case{{66, 20}, {154.5, 12, 66, 20}}, Case{{200, 24}, {87.5, 10, 200, 24}}}) {
        // Keeping the old origin leaves the title off centre on purpose, so only the layout pass
        // can make the check below succeed.
        title->setFrame({title->frame().origin, c.size});
        window->layoutIfNeeded();
        EXPECT_EQ(title->frame(), c.placed);
        EXPECT_DOUBLE_EQ(title->frame().midX(), bar->bounds().width() / 2);
    }
}

TEST_F(NavigationControllerTest, BarItemsRunOutwardsFirstWithFixedSpaces) {
    auto top = recorder("top");
    auto nav = NavigationController::create(top);
    auto window = showInWindow(nav);
    auto left = Button::create(Rect(0, 0, 40, 30));
    auto right1 = Button::create(Rect(0, 0, 24, 24));
    auto right2 = Button::create(Rect(0, 0, 30, 30));
    top->navigationItem()->setLeftBarButtonItems({BarButtonItem::fixedSpace(-15), BarButtonItem::withCustomView(left)});
    top->navigationItem()->setRightBarButtonItems(
        {BarButtonItem::fixedSpace(-5), BarButtonItem::withCustomView(right1), BarButtonItem::withCustomView(right2)});
    // Items start 16 from the edge and a negative space pulls them outwards, so x = 16 - 15 = 1.
    // The y is (44 - 30) / 2 = 7.
    EXPECT_EQ(left->frame(), Rect(1, 7, 40, 30));
    // The right edge is 375 - 16 + 5 = 364, so the first item starts at 364 - 24 = 340. The second
    // lies 8 further in and starts at 340 - 8 - 30 = 302. The gap of 8 applies between two views
    // but not next to a fixed space.
    EXPECT_EQ(right1->frame(), Rect(340, 10, 24, 24)) << "first right item is the outermost";
    EXPECT_EQ(right2->frame(), Rect(302, 7, 30, 30));
    EXPECT_FALSE(BarButtonItem::fixedSpace(-15)->hasAction());
}

TEST_F(NavigationControllerTest, TappingTheBackButtonPopsAnimated) {
    auto nav = NavigationController::create(recorder("a"));
    auto window = showInWindow(nav);
    nav->pushViewController(recorder("b"), false);
    settle();
    log->clear();
    ASSERT_TRUE(Probe(window).tap(nav->navigationBar()->backButton()));
    // The stack shrinks as soon as the tap is handled, although the transition is still to run.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // Draining without moving the clock runs what is posted but does not end the animation, so an
    // unanimated pop would show up here through its did calls.
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(*log, (Log{"b:willDisappear", "a:willAppear"})) << "the pop is animated";
    clock->advanceSeconds(ViewController::transitionDuration);
    EXPECT_EQ(log->back(), "a:didAppear");
}

TEST_F(NavigationControllerTest, BarAndToolbarKeepTheirSettings) {
    auto nav = NavigationController::create(recorder("a"));
    auto bar = nav->navigationBar();
    bar->setBarTintColor(Color::fromRGB(0x336699));
    bar->setTintColor(Color::white());
    bar->setTitleTextAttributes({Font::boldSystem(18), Color::white()});
    auto shadow = Image::fromColor(Color::clear());
    bar->setShadowImage(shadow);
    nav->setToolbarHidden(false);
    nav->toolbar()->setTranslucent(true);
    nav->interactivePopGestureRecognizer()->setEnabled(false);
    nav->navigationBar()->setUserInteractionEnabled(false);

    EXPECT_EQ(bar->barTintColor(), Color::fromRGB(0x336699));
    EXPECT_EQ(bar->tintColor(), Color::white());
    EXPECT_EQ(bar->shadowImage(), shadow);
    EXPECT_FALSE(nav->isToolbarHidden());
    EXPECT_TRUE(nav->toolbar()->isTranslucent());
    EXPECT_FALSE(nav->interactivePopGestureRecognizer()->isEnabled());

    auto a = nav->topViewController();
    // The title is set after the attributes, and the label must still take its font and colour
    // from them. No window is involved in this test.
    a->setTitle("标题");
    auto title = std::dynamic_pointer_cast<Label>(bar->shownTitleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textColor(), Color::white());
    EXPECT_EQ(title->font().pointSize(), 18);
}

TEST_F(NavigationControllerTest, ToolbarSpreadsItsItemsAndTitledItemsRunTheirAction) {
    auto nav = NavigationController::create(recorder("a"));
    nav->setToolbarHidden(false);
    auto window = showInWindow(nav);
    int shots = 0;
    auto shoot = BarButtonItem::withTitle("拍摄", [&] { ++shots; });
    auto icon = View::create(Rect(0, 0, 30, 30));
    nav->toolbar()->setItems(
        {BarButtonItem::flexibleSpace(), shoot, BarButtonItem::flexibleSpace(), BarButtonItem::withCustomView(icon)});
    EXPECT_EQ(icon->frame(), Rect(375 - 16 - 30, 7, 30, 30)) << "the last item ends at the right margin";
    Rect button = shoot->customView()->frame();
    double leftGap = button.minX() - 16;
    // The 8 is the gap before the icon, which is not part of the flexible space. With the icon at
    // 375 - 16 - 30 = 329, the two spaces share 329 - 8 - 16 = 305 less the button's width.
    double rightGap = icon->frame().minX() - 8 - button.maxX();
    EXPECT_NEAR(leftGap, rightGap, 0.001) << "flexible spaces share what is left";

    ASSERT_TRUE(Probe(window).tapText("拍摄"));
    EXPECT_EQ(shots, 1);
    shoot->setEnabled(false);
    // A disabled item must refuse the tap itself, so the probe answers false and the count stays
    // at 1.
    EXPECT_FALSE(Probe(window).tapText("拍摄"));
    EXPECT_EQ(shots, 1);
}
