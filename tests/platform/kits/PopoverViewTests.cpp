/*
 * Shows a popover over a window and checks where its bubble and arrow land, how it is dismissed
 * and how it is drawn. A table of anchor positions covers the free case, both side edges and the
 * bottom. The popover itself fills the window and the bubble is only a part of it, which is why a
 * tap on the popover can count as a tap on the backdrop.
 */
#include <gtest/gtest.h>

#include "kits/PopoverView.h"
#include "support/UiTest.h"
#include "ui/controls/Button.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Snapshot.h"

using kits::PopoverView;

namespace {

struct PopoverTest : testsupport::UiTest {
    std::shared_ptr<ui::ViewController> screen = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window = showInWindow(screen);

    // The anchor has to be in the screen's view tree, since the popover works out its place from
    // the anchor's position in the window.
    std::shared_ptr<ui::Button> anchorAt(ui::Rect frame) {
        auto anchor = ui::Button::create(frame);
        screen->view()->addSubview(anchor);
        return anchor;
    }
};

}  // namespace

struct PlacementCase {
    const char* name;
    ui::Rect anchor;
    bool arrowUp;
    // In the middle row the anchor's centre is 167 + 20 = 187, so a bubble 140 wide starts at 187
    // - 70 = 117. Its top is the anchor's bottom plus 10: 40 + 30 + 10 = 80. Near the bottom it
    // goes above instead, at 600 - 10 - 176 = 414.
    ui::Rect bubble;
};

class PopoverPlacement : public PopoverTest, public testing::WithParamInterface<PlacementCase> {};

TEST_P(PopoverPlacement, TheBubblePointsAtTheAnchorAndStaysOnScreen) {
    auto content = std::make_shared<ui::View>(ui::Rect{0, 0, 140, 176});
    auto popover = PopoverView::create();
    popover->show(content, anchorAt(GetParam().anchor), window);
    EXPECT_TRUE(popover->isShowing());
    EXPECT_EQ(popover->frame(), window->bounds());
    EXPECT_EQ(popover->arrowPointsUp(), GetParam().arrowUp) << GetParam().name;
    EXPECT_EQ(popover->bubbleFrame(), GetParam().bubble) << GetParam().name;
    // The content is given the bubble's frame, so its original size is kept but its origin is
    // replaced.
    EXPECT_EQ(content->frame(), GetParam().bubble);
    const double anchorMid = GetParam().anchor.origin.x + GetParam().anchor.size.width / 2;
    EXPECT_GE(popover->arrowPoint().x, GetParam().bubble.origin.x);
    EXPECT_LE(popover->arrowPoint().x, GetParam().bubble.origin.x + GetParam().bubble.size.width);
    // The arrow meets the anchor's centre exactly only where the bubble was not pulled in. Centres
    // at 187 are checked here, while those at 348 and 17 need only stay within the bubble's width.
    if (anchorMid > 90 && anchorMid < 285) {
        EXPECT_EQ(popover->arrowPoint().x, anchorMid);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PopoverPlacement,
    testing::Values(PlacementCase{"middle", {167, 40, 40, 30}, true, {117, 80, 140, 176}},
                    PlacementCase{"right edge: pulled in", {331, 25, 34, 34}, true, {225, 69, 140, 176}},
                    PlacementCase{"left edge: pulled in", {0, 25, 34, 34}, true, {10, 69, 140, 176}},
                    PlacementCase{"near the bottom: above", {167, 600, 40, 30}, false, {117, 414, 140, 176}}));

TEST_F(PopoverTest, ABackdropTapDismissesOnceAndATapInsideReachesTheContent) {
    auto content = std::make_shared<ui::View>(ui::Rect{0, 0, 140, 100});
    auto button = ui::Button::create({0, 0, 140, 100});
    int tapped = 0;
    button->addTarget([&tapped](ui::Control&) { ++tapped; }, ui::ControlEventTouchUpInside);
    content->addSubview(button);
    int dismissed = 0;
    auto popover = PopoverView::create();
    popover->setDidDismissHandler([&dismissed] { ++dismissed; });
    popover->show(content, anchorAt({300, 25, 34, 34}), window);

    ui::Probe probe(window);
    ASSERT_TRUE(probe.tap(button));
    EXPECT_EQ(tapped, 1);
    EXPECT_TRUE(popover->isShowing());

    ASSERT_TRUE(probe.tap(popover));  // the middle of the window: outside the bubble
    EXPECT_FALSE(popover->isShowing());
    // The popover is already gone, so this second dismissal must not call the handler again: the
    // count stays at 1.
    popover->dismiss();
    EXPECT_EQ(dismissed, 1);
}

TEST_F(PopoverTest, SnapshotShowsTheBubbleInItsColourOverTheDimmedScreen) {
    screen->view()->setBackgroundColor(ui::Color(1, 1, 1, 1));
    auto content = std::make_shared<ui::View>(ui::Rect{0, 0, 140, 176});
    PopoverView::Options options;
    options.color = ui::Color(0.5, 0.5, 0.5, 1);
    auto popover = PopoverView::create(options);
    popover->show(content, anchorAt({331, 25, 34, 34}), window);
    auto png = ui::snapshot(*window);
    ui::writeSnapshot(*window, testing::TempDir() + "popover.png");
    auto image = ui::Image::fromData(std::span<const std::uint8_t>(png));
    ASSERT_TRUE(image);
    // The bubble covers x from 225 to 365 and y from 69 to 245, so this point is well inside it.
    EXPECT_EQ(image->pixelAt(300, 150).rgba8(), ui::Color(0.5, 0.5, 0.5, 1).rgba8());  // the bubble
    // The arrow sits under the anchor's centre, 331 + 17 = 348, in the gap between the anchor's
    // bottom at 59 and the bubble's top at 69.
    EXPECT_EQ(image->pixelAt(348, 64).rgba8(), ui::Color(0.5, 0.5, 0.5, 1).rgba8());   // the arrow
    EXPECT_EQ(image->pixelAt(100, 400).rgba8(), ui::Color(0.8, 0.8, 0.8, 1).rgba8());  // dimmed white
}
