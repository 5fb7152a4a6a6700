/*
 * Drives a container with a main controller and a left menu inside a window, and reads frames,
 * parent links, logged appearance calls and pixels. Both recorders write into one log, so
 * callbacks of the two children can be compared as a single list. Some effects are there as soon
 * as a call returns, others only once the transition is over, so where a test calls settle
 * matters. SlideMenuOptions is static state that outlives a test: it is set before the container
 * is created and put back afterwards.
 */
#include <gtest/gtest.h>

#include "kits/SlideMenuController.h"
#include "kits/SlideMenuOptions.h"
#include "support/UiTest.h"
#include "ui/controllers/Animation.h"
#include "ui/controllers/Application.h"
#include "ui/controls/Button.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Snapshot.h"

using kits::SlideMenuController;
using kits::SlideMenuOptions;
using namespace testsupport;

namespace {

struct SlideMenuTest : UiTest {
    void SetUp() override {
        UiTest::SetUp();
        // Differs from the 270 that TearDown restores, so a frame 250 wide can only come from this
        // option. Tests that need other values must set them after this SetUp has run.
        SlideMenuOptions::leftViewWidth = 250;
        SlideMenuOptions::hideStatusBar = true;
    }
    void TearDown() override {
        SlideMenuOptions::leftViewWidth = 270;
        SlideMenuOptions::hideStatusBar = true;
        UiTest::TearDown();
    }
    // The log belongs to the base class, so it exists by the time these initialisers run.
    std::shared_ptr<Recorder> main = std::make_shared<Recorder>("main", log, Recorder::Calls::Appearance);
    std::shared_ptr<Recorder> left = std::make_shared<Recorder>("left", log, Recorder::Calls::Appearance);
};

}  // namespace

TEST_F(SlideMenuTest, BothControllersAreChildrenLaidOutWithTheOptionWidth) {
    auto menu = SlideMenuController::create(main, left);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->mainViewController(), main);
    EXPECT_EQ(menu->leftMenuViewController(), left);
    EXPECT_EQ(main->parentViewController(), menu);
    EXPECT_EQ(left->parentViewController(), menu);

    SlideMenuOptions::leftViewWidth = 100;  // read at creation only
    menu->loadViewIfNeeded();
    // The width is still 250 although the option was 100 by the time the view was loaded. The menu
    // starts at x 0, inside the area of the main view, and stays hidden while closed.
    EXPECT_EQ(left->view()->frame(), (ui::Rect{0, 0, 250, 667}));
    EXPECT_EQ(main->view()->frame(), (ui::Rect{0, 0, 375, 667}));
    EXPECT_TRUE(left->view()->isHidden());
    EXPECT_FALSE(menu->isLeftOpen());

    // Both controllers are required: if either is null, no container is created.
    EXPECT_FALSE(SlideMenuController::create(nullptr, left));
    EXPECT_FALSE(SlideMenuController::create(main, nullptr));
}

TEST_F(SlideMenuTest, OpeningSlidesTheMainViewAndClosingBringsItBack) {
    auto menu = SlideMenuController::create(main, left);
    auto window = showInWindow(menu);
    auto& app = ui::Application::shared();

    // (action, open afterwards, main x, status bar hidden)
    struct Step {
        const char* action;
        bool open;
        double mainX;
        bool statusBarHidden;
    };
    // Opening an open menu and closing a closed one change nothing, and toggle is tried from both
    // states. The steps run on one menu, so their order matters.
    const Step steps[] = {
        {"open", true, 250, true},  {"open", true, 250, true},   {"close", false, 0, false},
        {"close", false, 0, false}, {"toggle", true, 250, true}, {"toggle", false, 0, false},
    };
    for (const auto& s : steps) {
        const std::string action = s.action;
        if (action == "open") menu->openLeft();
        if (action == "close") menu->closeLeft();
        if (action == "toggle") menu->toggleLeft();
        // State, frame and status bar are checked before settling, because they take their final
        // values as soon as the call returns.
        EXPECT_EQ(menu->isLeftOpen(), s.open) << action;
        EXPECT_EQ(main->view()->frame().origin.x, s.mainX) << action;
        EXPECT_EQ(app.isStatusBarHidden(), s.statusBarHidden) << action;
        settle();
        // Hiding waits for the end of the transition, since the menu must stay visible while the
        // main view slides back over it.
        EXPECT_EQ(left->view()->isHidden(), !s.open) << action << ": the menu is hidden once covered";
    }
    ASSERT_TRUE(ui::AnimationLog::last());
    EXPECT_DOUBLE_EQ(ui::AnimationLog::last()->duration, ui::ViewController::transitionDuration);
}

TEST_F(SlideMenuTest, TheStatusBarStaysWhenTheOptionIsOff) {
    // Set before the container is created; TearDown turns it on again, so other tests are not
    // affected.
    SlideMenuOptions::hideStatusBar = false;
    auto menu = SlideMenuController::create(main, left);
    showInWindow(menu);
    menu->openLeft();
    EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());
}

TEST_F(SlideMenuTest, TheMenuGetsAppearanceCallbacksAsItOpensAndCloses) {
    auto menu = SlideMenuController::create(main, left);
    log->clear();
    showInWindow(menu);
    menu->openLeft();
    // The first call comes at once and didAppear only when the transition is over. The main
    // controller gets no call, although its view moves.
    EXPECT_EQ(*log, (Log{"left:willAppear"}));
    settle();
    EXPECT_EQ(*log, (Log{"left:willAppear", "left:didAppear"}));
    log->clear();
    menu->closeLeft();
    settle();
    EXPECT_EQ(*log, (Log{"left:willDisappear", "left:didDisappear"}));
}

TEST_F(SlideMenuTest, OnlyTheMainControllerAppearsWithAClosedContainer) {
    auto menu = SlideMenuController::create(main, left);
    // Built by hand because the first appearance is what is checked here, and after showInWindow
    // the log no longer holds it, as the exact comparisons in the previous test show.
    auto window = ui::Window::create();
    window->setRootViewController(menu);
    window->makeKeyAndVisible();
    settle();
    EXPECT_EQ(*log, (Log{"main:willAppear", "main:didAppear"}));
}

TEST_F(SlideMenuTest, ATapOnTheMainViewClosesAnOpenMenuAndOnlyThen) {
    auto button = ui::Button::create({100, 300, 100, 40});
    button->setTitle(std::string("main button"));
    int taps = 0;
    button->addTarget([&](ui::Control&) { ++taps; }, ui::ControlEventTouchUpInside);
    main->view()->addSubview(button);
    auto menu = SlideMenuController::create(main, left);
    auto window = showInWindow(menu);
    ui::Probe probe(window);

    EXPECT_TRUE(probe.tapText("main button"));
    EXPECT_EQ(taps, 1);

    menu->openLeft();
    settle();
    // The tap must not get through to the button, so the count stays at 1.
    EXPECT_FALSE(probe.tapText("main button")) << "the open menu's close area covers the main view";
    EXPECT_EQ(taps, 1);
    // The close area is found by its accessibility label. Tapping it changes the open state at
    // once, before the view has settled.
    EXPECT_TRUE(probe.tapAccessibilityLabel("slide menu close area"));
    EXPECT_FALSE(menu->isLeftOpen());
    settle();
    // Once the menu is closed and settled, the button can be reached again and the count goes from
    // 1 to 2.
    EXPECT_TRUE(probe.tapText("main button"));
    EXPECT_EQ(taps, 2);
}

TEST_F(SlideMenuTest, ASidewaysSwipeOfHalfTheMenusWidthOpensAndClosesIt) {
    auto menu = SlideMenuController::create(main, left);
    auto window = showInWindow(menu);
    ui::Probe probe(window);
    // (swipe over the container by dx, open afterwards); the menu is 250 wide.
    const std::pair<double, bool> steps[] = {{124, false}, {-200, false}, {125, true},  {300, true},
                                             {-124, true}, {-125, false}, {-400, false}};
    // Each swipe starts from the state left by the one before. Half of 250 is 125, so 124 leaves
    // the menu closed and 125 opens it, then -124 is too short to close it and -125 is enough.
    // Swiping further towards the current state, as with 300 or -400, changes nothing.
    for (const auto& [dx, open] : steps) {
        ASSERT_TRUE(probe.swipe(menu->view(), {dx, 0})) << dx;
        EXPECT_EQ(menu->isLeftOpen(), open) << dx;
        settle();
    }

    // Off only while the container is created and on again before the swipe, which shows that the
    // setting is taken at creation. It has to be put back here because TearDown does not restore
    // this option.
    SlideMenuOptions::panGesturesEnabled = false;
    auto still =
        SlideMenuController::create(std::make_shared<ui::ViewController>(), std::make_shared<ui::ViewController>());
    SlideMenuOptions::panGesturesEnabled = true;
    auto other = showInWindow(still);
    EXPECT_FALSE(ui::Probe(other).swipe(still->view(), {300, 0}));
    EXPECT_FALSE(still->isLeftOpen());
}

TEST_F(SlideMenuTest, ReplacingTheMainControllerSwapsTheChildAndMayClose) {
    // Both rounds use the same main and left controllers in a new container, so main is put back
    // at the end of each round.
    for (bool close : {true, false}) {
        auto menu = SlideMenuController::create(main, left);
        showInWindow(menu);
        menu->openLeft();
        settle();
        log->clear();
        auto next = std::make_shared<Recorder>("next", log, Recorder::Calls::Appearance);
        menu->setMainViewController(next, close);
        EXPECT_EQ(menu->mainViewController(), next);
        EXPECT_EQ(next->parentViewController(), menu);
        EXPECT_EQ(main->parentViewController(), nullptr);
        EXPECT_EQ(main->view()->superview(), nullptr);
        EXPECT_EQ(next->view()->superview(), menu->view());
        EXPECT_EQ(menu->isLeftOpen(), !close);
        // The new view takes over the current position: shifted by the menu's width if the menu
        // stays open, at 0 if it closes.
        EXPECT_EQ(next->view()->frame().origin.x, close ? 0 : 250);
        settle();
        // Only the presence of the entries is checked, because closing the menu adds entries of
        // the left controller to the same log.
        EXPECT_NE(std::find(log->begin(), log->end(), "next:didAppear"), log->end());
        EXPECT_NE(std::find(log->begin(), log->end(), "main:didDisappear"), log->end());
        menu->setMainViewController(main, true);  // back for the next round
        settle();
    }
}

TEST_F(SlideMenuTest, LookupFindsTheNearestContainerAmongTheParents) {
    auto page = std::make_shared<ui::ViewController>();
    auto navigation = std::make_shared<ui::NavigationController>(page);
    auto menu = SlideMenuController::create(navigation, left);
    auto outsider = std::make_shared<ui::ViewController>();
    // The search goes up from page through the navigation controller to the menu. It starts with
    // the controller itself, so a container finds itself, and null gives null.
    EXPECT_EQ(SlideMenuController::of(page), menu);
    EXPECT_EQ(SlideMenuController::of(navigation), menu);
    EXPECT_EQ(SlideMenuController::of(left), menu);
    EXPECT_EQ(SlideMenuController::of(menu), menu);
    EXPECT_EQ(SlideMenuController::of(outsider), nullptr);
    EXPECT_EQ(SlideMenuController::of(std::shared_ptr<ui::ViewController>()), nullptr);
    // Drops the last reference to the container while its children live on. They must not keep it
    // alive, and the lookup must not return a dead parent.
    menu.reset();
    EXPECT_EQ(SlideMenuController::of(page), nullptr) << "a container that is gone is no parent";
}

TEST_F(SlideMenuTest, SnapshotShowsTheMenuBesideTheShiftedMainView) {
    main->view()->setBackgroundColor(ui::Color::fromRGB(0x3366CC));
    left->view()->setBackgroundColor(ui::Color::fromRGB(0x333333));
    auto menu = SlideMenuController::create(main, left);
    auto window = showInWindow(menu);
    menu->openLeft();
    settle();
    auto png = ui::snapshot(*window);
    auto image = ui::Image::fromData(std::span<const std::uint8_t>(png));
    ASSERT_TRUE(image);
    // With a menu 250 wide, x 100 lies in the menu and x 300 in the main view, which now begins at
    // 250. Colours are compared as 8-bit values, the form they have after the trip through the
    // encoded image.
    EXPECT_EQ(image->pixelAt(100, 300).rgba8(), ui::Color::fromRGB(0x333333).rgba8());
    EXPECT_EQ(image->pixelAt(300, 300).rgba8(), ui::Color::fromRGB(0x3366CC).rgba8());
}
