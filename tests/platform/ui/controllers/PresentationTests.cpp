/*
 * Checks modal presentation and dismissal: the callbacks and links they produce, when completions
 * run, which controller a dismissal removes, and which requests are refused. Each test builds
 * recording controllers, usually shows one in a window, and steps the main queue and the manual
 * clock by hand, because completions and the end of a transition arrive later than the call that
 * starts them. Refused requests are recognised by a console message, a completion that does not
 * run and links that stay unset.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "support/UiTest.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Probe.h"

using namespace testsupport;
using namespace ui;

using PresentationTest = UiTest;

TEST_F(PresentationTest, PresentingCoversThePresenterWithAppearanceCallbacksAndLinks) {
    auto root = recorder("root");
    auto window = showInWindow(root);
    auto modal = recorder("modal");
    bool completed = false;
    root->present(modal, true, [&] { completed = true; });

    // Loading and both will calls happen inside present itself, before the queue runs. The links
    // and the modal view's place in the window are ready then too.
    EXPECT_EQ(*log, (Log{"modal:load", "root:willDisappear", "modal:willAppear"}));
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    EXPECT_EQ(modal->view()->superview(), window);
    EXPECT_EQ(modal->view()->frame(), window->bounds());
    EXPECT_EQ(Probe(window).presentedViewController(), modal);

    dispatch::MainQueue::shared().drain();
    EXPECT_FALSE(completed) << "the completion waits for the animation";
    // 0.29 seconds must not be enough and 0.30 must be, which pins the length of the animation
    // from both sides.
    clock->advanceSeconds(0.29);
    EXPECT_FALSE(completed);
    clock->advanceSeconds(0.01);
    EXPECT_TRUE(completed);
    EXPECT_EQ(*log,
              (Log{"modal:load", "root:willDisappear", "modal:willAppear", "root:didDisappear", "modal:didAppear"}));
}

TEST_F(PresentationTest, OverCurrentContextLeavesThePresenterOnScreen) {
    auto root = recorder("root");
    auto window = showInWindow(root);
    auto sheet = recorder("sheet");
    sheet->setModalPresentationStyle(ModalPresentationStyle::OverCurrentContext);
    sheet->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    root->present(sheet, false);
    settle();
    // "root" is missing from the log here and after the dismissal: it stays visible beneath the
    // sheet, so it neither disappears nor appears again.
    EXPECT_EQ(*log, (Log{"sheet:load", "sheet:willAppear", "sheet:didAppear"}));
    // Pins the number behind the enumerator, so reordering the enumeration breaks this line.
    EXPECT_EQ(static_cast<int>(sheet->modalPresentationStyle()), 6);
    EXPECT_EQ(sheet->modalTransitionStyle(), ModalTransitionStyle::CrossDissolve);

    log->clear();
    // The sheet presents nothing itself, so the call on it removes the sheet.
    sheet->dismiss(false);
    settle();
    EXPECT_EQ(*log, (Log{"sheet:willDisappear", "sheet:didDisappear"}));
}

TEST_F(PresentationTest, UnanimatedCompletionRunsOnALaterTurnOfTheQueue) {
    auto root = recorder("root");
    auto window = showInWindow(root);
    bool presented = false;
    root->present(recorder("modal"), false, [&] { presented = true; });
    EXPECT_FALSE(presented);
    // Draining alone is enough, with no clock movement. The completion is therefore posted rather
    // than delayed, and callers can rely on present and dismiss returning before it runs.
    dispatch::MainQueue::shared().drain();
    EXPECT_TRUE(presented);

    bool dismissed = false;
    root->dismiss(false, [&] { dismissed = true; });
    EXPECT_FALSE(dismissed);
    dispatch::MainQueue::shared().drain();
    EXPECT_TRUE(dismissed);
}

// The rule in short: if the called controller or its container presents something, that goes
// together with whatever is above it; otherwise the presented controller that contains the caller
// goes. "top" shows both sides: without a sheet it removes the navigation controller, with one it
// removes just the sheet.
TEST_F(PresentationTest, DismissalRule) {
    // root presents a navigation controller holding "top" over "inner"; the
    // navigation controller's top presents "sheet" in some cases.
    struct Case {
        const char* name;
        bool withSheet;
        std::function<std::shared_ptr<ViewController>(const std::map<std::string, std::shared_ptr<ViewController>>&)>
            caller;
        bool navStays;    // the presented navigation controller is still presented afterwards
        bool sheetStays;  // the sheet is still presented afterwards
    };
    using Map = std::map<std::string, std::shared_ptr<ViewController>>;
    std::vector<Case> cases = {
        {"on the presenter: dismisses what it presented", false, [](const Map& m) { return m.at("root"); }, false,
         false},
        {"on the presented container: dismisses itself", false, [](const Map& m) { return m.at("nav"); }, false, false},
        {"on a controller inside the presented container", false, [](const Map& m) { return m.at("top"); }, false,
         false},
        {"on the root of the presented container", false, [](const Map& m) { return m.at("inner"); }, false, false},
        {"on a container that presents: dismisses only what it presented", true,
         [](const Map& m) { return m.at("nav"); }, true, false},
        {"on a child of a presenting container: the same", true, [](const Map& m) { return m.at("top"); }, true, false},
        {"on the topmost presented", true, [](const Map& m) { return m.at("sheet"); }, true, false},
        {"on the presenter of a stack: everything above goes", true, [](const Map& m) { return m.at("root"); }, false,
         false},
    };
    for (const auto& c : cases) {
        auto root = recorder("root");
        auto window = showInWindow(root);
        auto inner = recorder("inner");
        auto top = recorder("top");
        auto nav = NavigationController::create(inner);
        nav->pushViewController(top, false);
        root->present(nav, false);
        settle();
        auto sheet = recorder("sheet");
        if (c.withSheet) {
            top->present(sheet, false);
            settle();
            // "top" made the call, but the link is recorded on its container. This is why
            // dismissing from "nav" and from "top" has the same effect in the sheet cases.
            ASSERT_EQ(nav->presentedViewController(), sheet) << c.name;
            ASSERT_EQ(sheet->presentingViewController(), nav) << c.name;
        }
        // "sheet" is in the map even when it was not presented. Only cases with withSheet set pick
        // it as the caller.
        Map m{{"root", root}, {"nav", nav}, {"inner", inner}, {"top", top}, {"sheet", sheet}};
        bool completed = false;
        c.caller(m)->dismiss(true, [&] { completed = true; });
        clock->advanceSeconds(ViewController::transitionDuration);
        EXPECT_TRUE(completed) << c.name;
        EXPECT_EQ(root->presentedViewController() == nav, c.navStays) << c.name;
        EXPECT_EQ(nav->presentedViewController() == sheet, c.sheetStays) << c.name;
        EXPECT_EQ(nav->viewIfLoaded()->superview() == window, c.navStays) << c.name;
        // In cases without a sheet its view was never loaded, so isViewLoaded has to be tested
        // first to keep the null view from being dereferenced.
        EXPECT_EQ(sheet->isViewLoaded() && sheet->viewIfLoaded()->superview() == window, c.sheetStays) << c.name;
    }
}

TEST_F(PresentationTest, ASecondPresentationFromAPresentingControllerIsRefused) {
    auto root = recorder("root");
    auto window = showInWindow(root);
    root->present(recorder("first"), true);

    // The capture starts after the first presentation, so the single line expected below belongs
    // to the refused one. The first is still animating here, which already counts as presenting.
    foundation::Console::Capture capture;
    bool completed = false;
    auto second = recorder("second");
    root->present(second, true, [&] { completed = true; });
    settle();
    EXPECT_FALSE(completed);
    // The refusal comes before any work on the second controller: its view is not even loaded.
    EXPECT_FALSE(second->isViewLoaded());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(capture.contains("already presenting"));
    EXPECT_EQ(Probe(window).presentedViewController()->className(), "Recorder");
    EXPECT_NE(root->presentedViewController(), second);
}

TEST_F(PresentationTest, PresentingFromAControllerOutsideAWindowIsRefused) {
    auto loose = recorder("loose");
    // Loads the view up front, so that the missing window is the reason for the refusal and not an
    // unloaded view.
    loose->view();
    foundation::Console::Capture capture;
    bool completed = false;
    loose->present(recorder("modal"), false, [&] { completed = true; });
    settle();
    EXPECT_FALSE(completed);
    EXPECT_EQ(loose->presentedViewController(), nullptr);
    EXPECT_TRUE(capture.contains("not in the window hierarchy"));
}

TEST_F(PresentationTest, DismissedControllerIsReleasedAfterTheTransition) {
    auto root = recorder("root");
    auto window = showInWindow(root);
    std::weak_ptr<ViewController> weak;
    {
        auto modal = recorder("modal");
        weak = modal;
        root->present(modal, true);
    }
    settle();
    // The local pointer is gone, so the presentation itself must be keeping the modal alive.
    ASSERT_FALSE(weak.expired());
    root->dismiss(true);
    EXPECT_FALSE(weak.expired()) << "still on screen while it animates away";
    // The link to the presenter also lasts until the animation ends, so a controller on its way
    // out still counts as presented.
    EXPECT_EQ(root->presentedViewController(), weak.lock());
    clock->advanceSeconds(ViewController::transitionDuration);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Just the root's view is left, so the modal's view has been taken out of the window as well.
    EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(PresentationTest, DismissingWithNothingPresentedDoesNothing) {
    auto root = recorder("root");
    auto window = showInWindow(root);
    bool completed = false;
    root->dismiss(false, [&] { completed = true; });
    settle();
    // A dismissal with nothing to remove drops its completion instead of running it, so callers
    // must not wait for it.
    EXPECT_FALSE(completed);
    EXPECT_TRUE(log->empty());
}

TEST_F(PresentationTest, TransitioningDelegateIsHeldWeakly) {
    auto modal = recorder("modal");
    auto delegate = std::make_shared<TransitioningDelegate>();
    modal->setModalPresentationStyle(ModalPresentationStyle::Custom);
    modal->setTransitioningDelegate(delegate);
    EXPECT_EQ(modal->transitioningDelegate(), delegate);
    // The test held the only strong pointer, so the getter must answer null from here on instead
    // of keeping the delegate alive.
    delegate.reset();
    EXPECT_EQ(modal->transitioningDelegate(), nullptr);
}
