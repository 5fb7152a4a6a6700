#include <gtest/gtest.h>

#include "dispatch/MainQueue.h"
#include "support/UiTest.h"
#include "ui/Animation.h"

using namespace testsupport;
using namespace ui;

using AnimationTest = UiTest;

TEST_F(AnimationTest, ChangesApplyAtOnceAndTheCompletionRunsAfterDelayPlusDuration) {
    struct Case {
        double duration;
        double delay;
        double finishesAt;
    };
    for (const auto& c : {Case{0.2, 0, 0.2}, Case{0.3, 0.5, 0.8}, Case{2.0, 0, 2.0}}) {
        auto view = View::create(Rect(0, 0, 10, 10));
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
    EXPECT_FALSE(finished);
    dispatch::MainQueue::shared().drain();
    EXPECT_TRUE(finished);
}

TEST_F(AnimationTest, EachAnimationIsRecordedWithItsTimingAndOptions) {
    EXPECT_FALSE(AnimationLog::last().has_value());
    animate(0.2, 0, AnimationOptions::CurveEaseIn | AnimationOptions::CurveEaseOut, [] {});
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
