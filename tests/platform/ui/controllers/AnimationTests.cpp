/*
 * Tests view animations, the log that records them, and the keyframe animations a layer runs. The
 * model value changes at once, while completions and the removal of layer animations follow the
 * main queue's clock, which the tests move by hand. This allows checks just before and exactly at
 * an end time without real waiting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch/MainQueue.h"
#include "support/UiTest.h"
#include "ui/controllers/Animation.h"
#include "ui/graphics/BezierPath.h"
#include "ui/controllers/KeyframeAnimation.h"
#include "ui/views/View.h"

using namespace testsupport;
using namespace ui;

using AnimationTest = UiTest;

TEST_F(AnimationTest, ChangesApplyAtOnceAndTheCompletionRunsAfterDelayPlusDuration) {
    struct Case {
        double duration;
        double delay;
        double finishesAt;
    };
    // The completion is due at delay plus duration. For a duration of 0.3 and a delay of 0.5 that
    // is 0.8, so at 0.79 it must not have run and 0.01 later it must have.
    for (const auto& c : {Case{0.2, 0, 0.2}, Case{0.3, 0.5, 0.8}, Case{2.0, 0, 2.0}}) {
        auto view = View::create(Rect(0, 0, 10, 10));
        // The completion captures this round's locals by reference, so each round has to run its
        // animation to the end before they go out of scope.
        std::optional<bool> finished;
        animate(
            c.duration, c.delay, AnimationOptions::CurveEaseIn | AnimationOptions::CurveEaseOut,
            [&] { view->setAlpha(0); }, [&](bool f) { finished = f; });
        EXPECT_EQ(view->alpha(), 0) << "the end value is set at once";
        clock->advanceSeconds(c.finishesAt - 0.01);
        EXPECT_FALSE(finished.has_value()) << c.duration << " + " << c.delay;
        clock->advanceSeconds(0.01);
        EXPECT_EQ(finished, true) << c.duration << " + " << c.delay;
    }
}

TEST_F(AnimationTest, AnInstantAnimationStillCompletesOnALaterTurn) {
    bool finished = false;
    animate(
        0, [] {}, [&](bool) { finished = true; });
    // Even with a duration of zero the completion does not run inside animate; it waits until the
    // main queue is drained. Callers can rely on their code after animate running first.
    EXPECT_FALSE(finished);
    dispatch::MainQueue::shared().drain();
    EXPECT_TRUE(finished);
}

TEST_F(AnimationTest, EachAnimationIsRecordedWithItsTimingAndOptions) {
    // The log is shared by all animations, so the count of two below holds only if the test starts
    // with an empty log.
    EXPECT_FALSE(AnimationLog::last().has_value());
    animate(0.2, 0, AnimationOptions::CurveEaseIn | AnimationOptions::CurveEaseOut, [] {});
    // In this overload the damping and the velocity stand between the delay and the options: 0.6
    // is the damping and 0.8 the velocity. The plain form above leaves the damping unset.
    animate(0.5, 0.1, 0.6, 0.8, AnimationOptions::CurveEaseOut, [] {});
    auto all = AnimationLog::all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].duration, 0.2);
    EXPECT_TRUE(hasOption(all[0].options, AnimationOptions::CurveEaseIn));
    EXPECT_TRUE(hasOption(all[0].options, AnimationOptions::CurveEaseOut));
    EXPECT_FALSE(hasOption(all[0].options, AnimationOptions::CurveLinear));
    EXPECT_FALSE(all[0].springDamping.has_value());
    auto last = AnimationLog::last();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->delay, 0.1);
    EXPECT_EQ(last->springDamping, 0.6);
    EXPECT_EQ(last->springVelocity, 0.8);
}

TEST_F(AnimationTest, TheLogKeepsOnlyTheLatestAnimations) {
    // The durations serve as serial numbers. Of the entries 0 to capacity + 9 the ten oldest, 0 to
    // 9, are dropped, so the log starts at 10 and ends at capacity + 9.
    for (std::size_t i = 0; i < AnimationLog::capacity + 10; ++i) animate(double(i), [] {});
    auto all = AnimationLog::all();
    ASSERT_EQ(all.size(), AnimationLog::capacity);
    EXPECT_EQ(all.front().duration, 10.0);
    EXPECT_EQ(all.back().duration, double(AnimationLog::capacity + 9));
}

TEST_F(AnimationTest, ALayerRunsACopyOfItsAnimationUntilTheDurationHasPassed) {
    auto view = View::create(Rect(0, 0, 10, 10));
    auto animation = KeyframeAnimation::animationWithKeyPath("position");
    animation->setDuration(2);
    view->layer().addAnimation(*animation, "rise");
    animation->setDuration(50);  // a later change does not reach the running copy

    auto running = view->layer().animationForKey("rise");
    ASSERT_TRUE(running);
    EXPECT_NE(running.get(), animation.get());
    EXPECT_EQ(running->duration(), 2);
    // The clock has not moved since addAnimation, so the copy's begin time is still equal to now.
    EXPECT_EQ(running->beginTime(), dispatch::MainQueue::shared().now());
    EXPECT_EQ(view->layer().animationKeys(), std::vector<std::string>{"rise"});
    EXPECT_FALSE(view->layer().animationForKey("other"));

    // The end time itself counts as finished: the animation is there at 1.99 seconds and gone at
    // 2.
    clock->advanceSeconds(1.99);
    EXPECT_TRUE(view->layer().animationForKey("rise"));
    clock->advanceSeconds(0.01);
    EXPECT_FALSE(view->layer().animationForKey("rise"));
    EXPECT_TRUE(view->layer().animationKeys().empty());
}

TEST_F(AnimationTest, ALayerAnimationCanBeReplacedKeptOrRemoved) {
    auto view = View::create(Rect(0, 0, 10, 10));
    auto first = KeyframeAnimation::animationWithKeyPath("position");
    first->setDuration(1);
    auto second = KeyframeAnimation::animationWithKeyPath("opacity");
    second->setDuration(1);
    second->setRemovedOnCompletion(false);

    view->layer().addAnimation(*first, "a");
    // Adding under a key in use replaces the animation there; the key path tells which of the two
    // is left.
    view->layer().addAnimation(*second, "a");
    EXPECT_EQ(view->layer().animationForKey("a")->keyPath(), "opacity");
    clock->advanceSeconds(5);
    EXPECT_TRUE(view->layer().animationForKey("a")) << "kept on completion";

    // This one starts at second 5 and lasts 1 second. The clock does not move again, so it can
    // vanish only through removeAllAnimations.
    view->layer().addAnimation(*first, "b");
    view->layer().removeAnimationForKey("a");
    EXPECT_EQ(view->layer().animationKeys(), std::vector<std::string>{"b"});
    view->layer().removeAllAnimations();
    EXPECT_FALSE(view->layer().animationForKey("b"));
}

TEST_F(AnimationTest, AKeyframeAnimationPresentsThePointOfItsPathForTheTime) {
    BezierPath path;
    // The path is a curve from (0, 100) to (100, 0) with both control points in the corner (0, 0),
    // followed by a straight line to (200, 0).
    path.moveToPoint({0, 100});
    path.addCurveToPoint({100, 0}, {0, 0}, {0, 0});
    path.addLineToPoint({200, 0});
    auto animation = KeyframeAnimation::animationWithKeyPath("position");
    animation->setPath(path);
    animation->setDuration(4);
    // With linear timing the fraction of the path is simply time / 4. Second 1 is 0.25 of the
    // whole and so the middle of the curve; second 3 is 0.75 and so the middle of the line, x =
    // 150.
    animation->setTimingFunction(TimingFunction::linear());
    auto view = View::create();
    view->layer().addAnimation(*animation, "move");
    auto running = std::dynamic_pointer_cast<const KeyframeAnimation>(view->layer().animationForKey("move"));
    ASSERT_TRUE(running);

    struct Case {
        double at;
        Point expected;
    };
    // Each segment takes half the time; the curve runs by its own parameter:
    // at t = 0.5, B = (100/8, 100/8) from the two control points at the corner.
    for (const auto& c : {Case{0, {0, 100}}, Case{1, {12.5, 12.5}}, Case{2, {100, 0}}, Case{3, {150, 0}},
                          Case{4, {200, 0}}, Case{9, {200, 0}}}) {
        // The time is passed in and the clock stays still, so the animation remains on the layer.
        // Second 9 lies past the end and gives the last point.
        auto point = running->pointAt(dispatch::MainQueue::shared().now() + dispatch::seconds(c.at));
        ASSERT_TRUE(point);
        EXPECT_NEAR(point->x, c.expected.x, 1e-9) << c.at;
        EXPECT_NEAR(point->y, c.expected.y, 1e-9) << c.at;
    }
    EXPECT_FALSE(KeyframeAnimation().pointAt(dispatch::MainQueue::shared().now())) << "no path, no point";
    // An empty path answers with the origin, whereas an animation that has no path answers with no
    // point at all.
    EXPECT_EQ(BezierPath().pointAtFraction(0.5), (Point{0, 0}));
}

TEST_F(AnimationTest, TimingFunctionsShapeTheProgress) {
    struct Case {
        TimingFunction function;
        double time;
        double progress;
    };
    // Reference values of the named curves (as style sheets use them too).
    for (const auto& c : {Case{TimingFunction::linear(), 0.3, 0.3}, Case{TimingFunction::easeInEaseOut(), 0.5, 0.5},
                          Case{TimingFunction::easeIn(), 0.5, 0.3154}, Case{TimingFunction::easeOut(), 0.5, 0.6846},
                          Case{TimingFunction::defaultCurve(), 0.5, 0.8024}, Case{TimingFunction::easeIn(), -1, 0},
                          Case{TimingFunction::easeOut(), 2, 1}}) {
        // Times outside 0 to 1 are clamped, so -1 gives 0 and 2 gives 1. The tolerance leaves room
        // for reference values rounded to four decimals.
        EXPECT_NEAR(c.function.progressAt(c.time), c.progress, 5e-4) << c.time;
    }
}
