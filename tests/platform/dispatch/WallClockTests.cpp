/*
 * Checks the two replaceable clocks. A scoped wall clock override is seen by both WallClock and
 * Dates, on other threads too, and unwinds in nesting order. The main queue's clock is shared by
 * pointer, so a holder can go on using one the queue has let go.
 */
#include <gtest/gtest.h>

#include <thread>

#include "dispatch/MainQueue.h"
#include "dispatch/WallClock.h"
#include "foundation/Dates.h"

namespace {

TEST(WallClockTest, ScopedClocksNestAndPutBackTheOneBefore) {
    const double system = dispatch::WallClock::now();
    {
        // A quarter second is exact in binary, so the seconds and the 250 milliseconds can be
        // compared without a tolerance.
        dispatch::ScopedWallClock outer(1'700'000'000.25);
        EXPECT_EQ(foundation::Dates::nowSeconds(), 1'700'000'000.25);
        EXPECT_EQ(foundation::Dates::nowMilliseconds(), 1'700'000'000'250);
        {
            dispatch::ScopedWallClock inner([] { return 42.0; });
            EXPECT_EQ(foundation::Dates::nowSeconds(), 42.0);
        }
        outer.advanceSeconds(10);
        EXPECT_EQ(dispatch::WallClock::now(), 1'700'000'010.25);
    }
    // The system clock again: not before what it said before the overrides.
    EXPECT_GE(dispatch::WallClock::now(), system);
}

TEST(WallClockTest, OtherThreadsReadTheSameOverride) {
    dispatch::ScopedWallClock clock(1000.0);
    double seen = 0;
    std::thread([&] { seen = foundation::Dates::nowSeconds(); }).join();
    EXPECT_EQ(seen, 1000.0);
}

TEST(MainQueueClockTest, AClockHandedOutOutlivesItsReplacement) {
    auto& queue = dispatch::MainQueue::shared();
    auto manual = std::make_shared<dispatch::ManualClock>();
    queue.setClock(manual);
    std::shared_ptr<dispatch::Clock> held = queue.clock();
    manual.reset();
    queue.reset();  // puts the steady clock back and lets go of the manual one
    EXPECT_TRUE(held->isManual());
    // Nothing has advanced this clock, so it still shows the 24 hours past the zero time point at
    // which it starts.
    EXPECT_EQ(held->now(), dispatch::TimePoint{} + std::chrono::hours(24));
    EXPECT_FALSE(queue.clock()->isManual());
}

}  // namespace
