/*
 * Checks a floating heart from the drawing of its picture to the end of its flight. A scripted
 * random source replaces chance, so the bounds asked for and the resulting curve can be compared
 * exactly, while a large sample with the default source checks the ranges. The flight combines
 * logged view animations with a keyframe animation on the layer, and the test clock moves them
 * forward. The fade ends before the path animation does, and it is the fade's end that takes the
 * heart off the stage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <numbers>
#include <vector>

#include "QVSite/Live/Heart/HeartImageView.h"
#include "dispatch/MainQueue.h"
#include "support/UiTest.h"
#include "ui/controllers/Animation.h"
#include "ui/graphics/Image.h"
#include "ui/controllers/KeyframeAnimation.h"

using QVSite::HeartImageView;
using testsupport::UiTest;

namespace {

// Hands out the given numbers in turn and notes every bound asked for.
struct ScriptedRandom {
    explicit ScriptedRandom(std::deque<std::uint32_t> numbers) : numbers(std::move(numbers)) {}

    std::deque<std::uint32_t> numbers;
    std::vector<std::uint32_t> bounds;

    // The returned function points back at this object, so the script must outlive the draws made
    // through it. It must also hold a number for each draw, since taking the front of an empty
    // deque is undefined.
    HeartImageView::RandomSource source() {
        return [this](std::uint32_t bound) {
            bounds.push_back(bound);
            std::uint32_t next = numbers.front();
            numbers.pop_front();
            return next;
        };
    }
};

class HeartImageViewTest : public UiTest {
protected:
    // A stage 600 points high with a heart 20 points wide whose centre is at (100, 500).
    std::shared_ptr<HeartImageView> heartOnStage(HeartImageView::RandomSource random = {}) {
        auto heart = HeartImageView::create(ui::Rect(90, 490, 20, 20), std::move(random));
        stage->addSubview(heart);
        return heart;
    }

    std::shared_ptr<ui::View> stage = ui::View::create(ui::Rect(0, 0, 320, 600));
};

TEST_F(HeartImageViewTest, ShowsTheBundlePictureOfTheColourItDrew) {
    // Creating a heart makes a single draw, bounded by 5, and the number drawn is the index into
    // the name array.
    for (std::uint32_t drawn = 0; drawn < 5; ++drawn) {
        ScriptedRandom random({drawn});
        auto heart = HeartImageView::create(ui::Rect(0, 0, 20, 20), random.source());
        EXPECT_EQ(random.bounds, std::vector<std::uint32_t>{5});
        EXPECT_EQ(heart->imageName(), heart->imageNameArray()[drawn]);
        ASSERT_TRUE(heart->image()) << heart->imageName();
        EXPECT_EQ(heart->image()->pngData(), ui::Image::named(heart->imageName())->pngData());
    }
    auto heart = HeartImageView::create();
    auto shown = heart->image();
    heart->setImageName("ic_hartL_o");
    EXPECT_EQ(heart->image(), shown) << "naming another picture does not change it";
}

TEST_F(HeartImageViewTest, BloomsSwaysRisesAlongItsCurveAndFadesAway) {
    // d: r(2) = 1 (to the left); f: r(10) = 5; E.x: r(40) = 13; E.y: r(150) = 49;
    // t: r(2) = 0; dx: r(40) = 10; dy: max(149, r(160) = 70, 20).
    ScriptedRandom random({0, 1, 5, 13, 49, 0, 10, 70});
    auto heart = heartOnStage(random.source());
    heart->animateInView(stage);
    EXPECT_EQ(random.bounds, (std::vector<std::uint32_t>{5, 2, 10, 40, 150, 2, 40, 160}));

    auto records = ui::AnimationLog::all();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].duration, 0.5);
    EXPECT_EQ(records[0].springDamping, 0.6);
    EXPECT_EQ(records[0].springVelocity, 0.8);
    EXPECT_TRUE(ui::hasOption(records[0].options, ui::AnimationOptions::CurveEaseOut));
    EXPECT_EQ(records[1].duration, 6);
    EXPECT_EQ(records[2].duration, 6);
    EXPECT_EQ(heart->transform(), ui::AffineTransform::rotation(-std::numbers::pi / 17));
    EXPECT_EQ(heart->alpha(), 0);

    auto rise =
        std::dynamic_pointer_cast<const ui::KeyframeAnimation>(heart->layer().animationForKey("positionOnPath"));
    ASSERT_TRUE(rise);
    EXPECT_EQ(rise->keyPath(), "position");
    EXPECT_EQ(rise->timingFunction(), ui::TimingFunction::linear());
    // The flight's extra time is its end height over the view's height: 149 / 600 adds about 0.248
    // seconds to the 6.
    EXPECT_DOUBLE_EQ(rise->duration(), 6 + 149.0 / 600);
    ui::BezierPath expected;
    expected.moveToPoint({100, 500});
    // The end is 100 - 13 = 87 across and 100 + 49 = 149 down. With dy = 149 the control points
    // lie at 600 - 149 = 451 and 149 - 200 = -51.
    expected.addCurveToPoint({87, 149}, {120, 451}, {60, -51});
    EXPECT_EQ(rise->path(), expected);
    EXPECT_EQ(heart->keyFrameAnimation()->path(), expected);

    clock->advanceSeconds(3);
    auto halfway = rise->pointAt(dispatch::MainQueue::shared().now());
    ASSERT_TRUE(halfway);
    // Linear timing makes the fraction of the path equal to the share of time passed, here 3 /
    // 6.248, or about 0.48.
    auto onCurve = expected.pointAtFraction(3 / rise->duration());
    EXPECT_NEAR(halfway->x, onCurve.x, 1e-9);
    EXPECT_NEAR(halfway->y, onCurve.y, 1e-9);

    clock->advanceSeconds(2.99);
    EXPECT_EQ(heart->superview(), stage) << "still floating";
    clock->advanceSeconds(0.01);
    EXPECT_FALSE(heart->superview()) << "gone once faded";
    EXPECT_TRUE(stage->subviews().empty());
    // This brings the total to 6.25 seconds, just past the path's 6.248, so the layer has dropped
    // its animation too.
    clock->advanceSeconds(0.25);
    EXPECT_FALSE(heart->layer().animationForKey("positionOnPath"));
}

TEST_F(HeartImageViewTest, EveryFlightEndsWithinItsBand) {
    // A heart 20 wide in a view 600 high ends its rise at a y from 100 to 249,
    // at most 39 points to either side, after 6 + y / 600 seconds.
    for (int flight = 0; flight < 300; ++flight) {
        auto heart = heartOnStage();
        heart->animateInView(stage);
        auto rise =
            std::dynamic_pointer_cast<const ui::KeyframeAnimation>(heart->layer().animationForKey("positionOnPath"));
        ASSERT_TRUE(rise && rise->path());
        auto end = rise->path()->currentPoint();
        EXPECT_GE(end.y, 100);
        EXPECT_LE(end.y, 249);
        EXPECT_LE(std::abs(end.x - 100), 39);
        EXPECT_DOUBLE_EQ(rise->duration(), 6 + end.y / 600);
        const auto& curve = rise->path()->elements().back();
        // The first control point is at 600 - dy and the second at dy - 200, so dy can be taken
        // out of both: for dy = 149, 600 - 451 - 200 = -51.
        EXPECT_DOUBLE_EQ(curve.controlPoint2.y, 600 - curve.controlPoint1.y - 200) << "the two use the same dy";
    }
    clock->advanceSeconds(6);
    EXPECT_TRUE(stage->subviews().empty());
}

TEST_F(HeartImageViewTest, AFlightInAViewWithoutHeightStaysFinite) {
    // More numbers than needed: the draws whose bound shrinks to 0 with the heart's width or the
    // view's height are skipped, leaving four of the eight.
    ScriptedRandom random({4, 0, 0, 0, 0, 0, 0, 0});
    auto heart = HeartImageView::create(ui::Rect(0, 0, 0, 0), random.source());
    auto flat = ui::View::create();
    flat->addSubview(heart);
    heart->animateInView(flat);
    auto rise = heart->layer().animationForKey("positionOnPath");
    ASSERT_TRUE(rise);
    // End height over view height would be 0 / 0 here, so an exact 6 shows that the extra time is
    // left out rather than becoming not-a-number.
    EXPECT_EQ(rise->duration(), 6);
    EXPECT_EQ(random.bounds, (std::vector<std::uint32_t>{5, 2, 10, 2})) << "r(0) draws nothing";
}

}  // namespace
