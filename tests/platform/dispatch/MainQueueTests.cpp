/*
 * Checks the main queue's ordering, delays and timers. The first tests use real threads and the
 * steady clock, with generous limits for success. The fixture's tests install a manual clock
 * instead, so time moves only when they advance it, and advancing also runs whatever falls due, on
 * the calling thread and before it returns.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "dispatch/MainQueue.h"

using namespace dispatch;

namespace {

// The queue is a process-wide singleton, while each test gets its own fixture and so a fresh
// clock. SetUp must install that clock before anything is scheduled, because deadlines are
// measured against it.
struct ManualClockTest : testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    MainQueue& queue = MainQueue::shared();
    void SetUp() override { queue.setClock(clock); }
};

}  // namespace

TEST(MainQueueTest, PostsFromOtherThreadsRunInOrderOnTheMainThread) {
    auto& queue = MainQueue::shared();
    std::vector<int> order;
    bool offMain = false;
    std::thread worker([&] {
        offMain = !queue.isMainThread();
        for (int i = 0; i < 100; ++i) queue.post([&order, i] { order.push_back(i); });
    });
    // Joining first means all 100 posts are queued and offMain is settled before the main thread
    // reads it. The vector needs no lock, as only the main thread touches it.
    worker.join();
    ASSERT_TRUE(queue.runUntilSeconds([&] { return order.size() == 100; }, 5));
    EXPECT_TRUE(offMain);
    EXPECT_TRUE(queue.isMainThread());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(MainQueueTest, RunUntilGivesUpAfterTheTimeout) {
    EXPECT_FALSE(MainQueue::shared().runUntilSeconds([] { return false; }, 0.05));
}

TEST(MainQueueTest, DelayedBlockOnTheSteadyClockFires) {
    bool fired = false;
    MainQueue::shared().postAfterSeconds(0.02, [&] { fired = true; });
    // Even a short delay never runs the block inside the call that schedules it.
    EXPECT_FALSE(fired);
    EXPECT_TRUE(MainQueue::shared().runUntilSeconds([&] { return fired; }, 5));
}

TEST_F(ManualClockTest, DelayedBlocksAndTimersFireInDeadlineOrderWhenAdvanced) {
    std::vector<std::string> log;
    queue.postAfterSeconds(3, [&] { log.push_back("3s"); });
    queue.postAfterSeconds(1, [&] { log.push_back("1s"); });
    auto timer = queue.scheduleTimer(seconds(2), true, [&](Timer&) { log.push_back("tick"); });
    queue.postAfterSeconds(5, [&] { log.push_back("5s"); });

    queue.drain();
    EXPECT_TRUE(log.empty());
    // The repeating timer is due at 2, 4 and 6 seconds. Stopping at 5.5 therefore gives two ticks,
    // woven between the blocks due at 1, 3 and 5.
    clock->advanceSeconds(5.5);
    EXPECT_EQ(log, (std::vector<std::string>{"1s", "tick", "3s", "tick", "5s"}));

    timer->invalidate();
    // Without the invalidate, ticks from 6 seconds onward would fall in this stretch and lengthen
    // the log.
    clock->advanceSeconds(10);
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(ManualClockTest, WorkPostedByADueBlockRunsBeforeTheNextDeadline) {
    std::vector<std::string> log;
    queue.postAfterSeconds(1, [&] {
        log.push_back("a");
        queue.post([&] { log.push_back("posted by a"); });
    });
    queue.postAfterSeconds(2, [&] { log.push_back("b"); });
    // One jump covers both deadlines, so this shows that posted work is drained between them and
    // not after the whole jump.
    clock->advanceSeconds(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "posted by a", "b"}));
}

TEST_F(ManualClockTest, OneShotTimerFiresOnceAndATimerCanStopItself) {
    int once = 0, self = 0;
    queue.scheduleTimer(seconds(1), false, [&](Timer&) { ++once; });
    // Ten seconds leave room for ten firings; invalidating from within the third callback must
    // prevent the other seven.
    queue.scheduleTimer(seconds(1), true, [&](Timer& t) {
        if (++self == 3) t.invalidate();
    });
    clock->advanceSeconds(10);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(self, 3);
}

TEST_F(ManualClockTest, NothingFiresBeforeItsTime) {
    bool fired = false;
    queue.postAfterSeconds(60, [&] { fired = true; });
    clock->advanceSeconds(59.9);
    EXPECT_FALSE(fired);
    clock->advanceSeconds(0.1);
    EXPECT_TRUE(fired);
}

TEST_F(ManualClockTest, WorkIsDueOncePostedOrAtItsTimeButNotBefore) {
    int ran = 0;
    queue.postAfterSeconds(1, [&] { ++ran; });
    EXPECT_FALSE(queue.hasWorkDue());
    queue.post([&] { ++ran; });
    EXPECT_TRUE(queue.hasWorkDue());
    queue.drain();
    EXPECT_FALSE(queue.hasWorkDue());
    EXPECT_EQ(ran, 1);
    // No drain follows: the advance itself runs the delayed block, which is why nothing is left
    // due afterwards.
    clock->advanceSeconds(1);
    EXPECT_FALSE(queue.hasWorkDue());
    EXPECT_EQ(ran, 2);
}
