/*
 * Drives a long-press recogniser by calling its touch methods directly and checks both the states
 * its handler reports and the state it ends in. Time comes from a manual clock installed on the
 * shared main queue, so no test really sleeps. A wait moves that clock and then drains the queue,
 * which is when a pending press can begin. The fixture resets the queue before and after each
 * test, because the queue is shared and outlives the fixture.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dispatch/Clock.h"
#include "dispatch/MainQueue.h"
#include "ui/controls/LongPressGestureRecognizer.h"
#include "ui/views/View.h"

namespace ui {
namespace {

using S = GestureState;

// Presses driven by touches, timed on a manual clock.
class LongPressTiming : public testing::Test {
protected:
    void SetUp() override {
        dispatch::MainQueue::shared().reset();
        dispatch::MainQueue::shared().setClock(clock);
        press =
            std::make_shared<LongPressGestureRecognizer>([this](GestureRecognizer& g) { seen.push_back(g.state()); });
        view->addGestureRecognizer(press);
    }
    void TearDown() override { dispatch::MainQueue::shared().reset(); }
    // The clock must move before the drain: drained first, the queue would not yet see the press
    // timer as due, and it would stay pending after the wait.
    void wait(double seconds) {
        clock->advanceSeconds(seconds);
        dispatch::MainQueue::shared().drain();
    }

    std::shared_ptr<dispatch::ManualClock> clock = std::make_shared<dispatch::ManualClock>();
    std::shared_ptr<View> view = View::create({0, 0, 100, 100});
    // Held here and by the view, so a test that wants the recogniser gone has to drop both
    // references.
    std::shared_ptr<LongPressGestureRecognizer> press;
    std::vector<GestureState> seen;
};

TEST_F(LongPressTiming, BeginsOnlyOnceTheFingerHasStayedDownLongEnough) {
    struct Step {
        enum Kind { down, move, wait, up, cancel } kind;
        // Seconds for a wait, or the distance moved right of the starting x for a move; other
        // kinds ignore it.
        double value = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<GestureState> reported;
        GestureState last;
    };
    // A press needs 0.5 seconds: 0.49 fails. Before that, moving 9 is tolerated and 11 fails it,
    // while after it moves only report Changed. A second touch does not restart the timing, as 0.3
    // + 0.2 still begins. Failure is never reported to the handler, hence empty lists beside a
    // last state of Failed.
    const Case cases[] = {
        {"held", {{Step::down}, {Step::wait, 0.5}, {Step::up}}, {S::Began, S::Ended}, S::Ended},
        {"lifted early", {{Step::down}, {Step::wait, 0.49}, {Step::up}, {Step::wait, 1}}, {}, S::Failed},
        {"moved early", {{Step::down}, {Step::move, 11}, {Step::wait, 1}, {Step::up}}, {}, S::Failed},
        {"small tremble",
         {{Step::down}, {Step::move, 9}, {Step::wait, 0.5}, {Step::up}},
         {S::Began, S::Ended},
         S::Ended},
        {"dragged after",
         {{Step::down}, {Step::wait, 0.6}, {Step::move, 50}, {Step::move, 80}, {Step::up}},
         {S::Began, S::Changed, S::Changed, S::Ended},
         S::Ended},
        {"cancelled", {{Step::down}, {Step::wait, 0.6}, {Step::cancel}}, {S::Began, S::Cancelled}, S::Cancelled},
        {"cancelled early", {{Step::down}, {Step::cancel}, {Step::wait, 1}}, {}, S::Failed},
        {"second finger ignored",
         {{Step::down}, {Step::wait, 0.3}, {Step::down}, {Step::wait, 0.2}, {Step::up}},
         {S::Began, S::Ended},
         S::Ended},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One recogniser serves all cases, so each must end its touch, and each new touch down
        // must recover from the Ended, Failed or Cancelled state left behind.
        seen.clear();
        for (const auto& step : c.steps) {
            switch (step.kind) {
                case Step::down:
                    press->touchDown({10, 10});
                    break;
                case Step::move:
                    press->touchMoved({10 + step.value, 10});
                    break;
                case Step::wait:
                    wait(step.value);
                    break;
                case Step::up:
                    press->touchUp();
                    break;
                case Step::cancel:
                    press->touchCancelled();
                    break;
            }
        }
        EXPECT_EQ(seen, c.reported);
        EXPECT_EQ(press->state(), c.last);
    }
}

TEST_F(LongPressTiming, ADisabledOrDetachedRecogniserNeverBegins) {
    press->setEnabled(false);
    press->touchDown({10, 10});
    wait(1);
    press->touchUp();
    press->setEnabled(true);
    // The recogniser is enabled again by now, so only the view can be what holds this press back.
    view->setUserInteractionEnabled(false);
    press->touchDown({10, 10});
    wait(1);
    press->touchUp();
    EXPECT_TRUE(seen.empty());
    // A recogniser dropped mid-press leaves a timer that does nothing.
    view->setUserInteractionEnabled(true);
    press->touchDown({10, 10});
    view->removeGestureRecognizer(press);
    press.reset();
    wait(1);
    EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace ui
