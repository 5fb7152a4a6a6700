/*
 * Checks how a ProgressHUD appears on a view or window, hides after a delay, fades, lets touches
 * through and lays out its panel. Time comes from the fixture's clock, which the tests move by
 * hand, so a pending hide or a fade makes progress when a test advances it and nothing waits in
 * real time. Most tests then look at the HUD's superview, because leaving it is what ends a hide.
 */
#include <gtest/gtest.h>

#include "support/UiTest.h"
#include "ui/controls/Button.h"
#include "ui/views/Label.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/ProgressHUD.h"

using namespace testsupport;
using namespace ui;

using ProgressHUDTest = UiTest;

TEST_F(ProgressHUDTest, HidingAfterADelayRemovesItOnceTheFadeIsOver) {
    for (bool animated : {true, false}) {
        auto window = Window::create();
        auto hud = ProgressHUD::showHUDAddedTo(window, true);
        hud->setMode(ProgressHUD::Mode::Text);
        hud->label()->setText("复制成功");
        bool completed = false;
        hud->setCompletionBlock([&] { completed = true; });
        hud->hide(animated, 2.0);

        // Stops just short of the 2 second delay: the HUD must still be there at full alpha, so
        // the fade has not started early.
        clock->advanceSeconds(1.9);
        EXPECT_EQ(hud->superview(), window);
        EXPECT_EQ(hud->alpha(), 1);
        clock->advanceSeconds(0.1);
        // Without animation it goes at 2.0 s; with it, it fades for a moment longer.
        EXPECT_EQ(hud->superview() == window, animated) << "animated " << animated;
        // The completion block waits for the removal, so it has not run yet while an animated HUD
        // is fading.
        EXPECT_EQ(completed, !animated);
        clock->advanceSeconds(ProgressHUD::fadeDuration);
        EXPECT_EQ(hud->superview(), nullptr) << "animated " << animated;
        EXPECT_TRUE(completed);
    }
}

TEST_F(ProgressHUDTest, TouchesPassThroughOnlyWhenInteractionIsOff) {
    for (bool interaction : {true, false}) {
        auto root = recorder("root");
        auto button = Button::create(Rect(150, 300, 80, 40));
        int taps = 0;
        button->addTarget([&](Control&) { ++taps; }, ControlEventTouchUpInside);
        root->view()->addSubview(button);
        auto window = showInWindow(root);

        auto hud = ProgressHUD::showHUDAddedTo(window, false);
        hud->setUserInteractionEnabled(interaction);
        // The button lies under the HUD. With interaction on, the HUD takes the touch; with it
        // off, the touch falls through and the button's target runs once.
        EXPECT_EQ(Probe(window).tap(button), !interaction);
        EXPECT_EQ(taps, interaction ? 0 : 1);
    }
}

TEST_F(ProgressHUDTest, SeveralStackAndTheTopOneIsFoundFirst) {
    auto view = View::create(Rect(0, 0, 375, 667));
    auto first = ProgressHUD::showHUDAddedTo(view, false);
    auto second = ProgressHUD::showHUDAddedTo(view, false);
    EXPECT_EQ(first->frame(), view->bounds());
    // HUDs are listed in the order they were added, and HUDForView answers the last of them, which
    // is also the one hideHUDForView takes away first.
    EXPECT_EQ(ProgressHUD::allHUDsForView(view), (std::vector<std::shared_ptr<ProgressHUD>>{first, second}));
    EXPECT_EQ(ProgressHUD::HUDForView(view), second);
    EXPECT_TRUE(ProgressHUD::hideHUDForView(view, false));
    EXPECT_EQ(ProgressHUD::HUDForView(view), first);
    EXPECT_TRUE(ProgressHUD::hideHUDForView(view, true));
    EXPECT_EQ(ProgressHUD::HUDForView(view), nullptr) << "a fading HUD is no longer found";
    // Nothing is left to hide, although the fading HUD stays among the subviews until the clock
    // has run through the fade.
    EXPECT_FALSE(ProgressHUD::hideHUDForView(view, false));
    clock->advanceSeconds(ProgressHUD::fadeDuration);
    EXPECT_TRUE(view->subviews().empty());
}

TEST_F(ProgressHUDTest, ShowingAgainCancelsAPendingHide) {
    auto view = View::create(Rect(0, 0, 375, 667));
    auto hud = ProgressHUD::showHUDAddedTo(view, false);
    hud->hide(true, 1.0);
    hud->show(true);
    // Goes past the 1 second at which the hide was due. A hide still pending would have started
    // the fade, and perhaps removed the HUD, by now.
    clock->advanceSeconds(2);
    EXPECT_EQ(hud->superview(), view);
    EXPECT_EQ(hud->alpha(), 1);
}

TEST_F(ProgressHUDTest, PanelIsCentredAroundItsContent) {
    auto view = View::create(Rect(0, 0, 375, 667));
    auto hud = ProgressHUD::showHUDAddedTo(view, false);
    hud->setMode(ProgressHUD::Mode::Determinate);
    hud->setProgress(1.5);
    // Progress is held to at most 1, so 1.5 reads back as 1.
    EXPECT_EQ(hud->progress(), 1);
    hud->label()->setText("上传中");
    hud->setNeedsLayout();
    hud->layoutIfNeeded();
    Rect panel = hud->panelFrame();
    // The middle of a 375 by 667 view is (187.5, 333.5); half a point either way is allowed.
    EXPECT_NEAR(panel.midX(), 187.5, 0.5);
    EXPECT_NEAR(panel.midY(), 333.5, 0.5);
    Rect label = hud->label()->frame();
    EXPECT_GE(label.minY(), panel.minY() + 37) << "the label sits below the indicator";
    EXPECT_LE(label.maxY(), panel.maxY());
    EXPECT_GT(label.width(), 0);
}
