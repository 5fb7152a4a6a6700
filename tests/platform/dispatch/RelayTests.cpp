/*
 * Checks that a callback wrapped by relay can be called or dropped on a worker thread while its
 * body and the end of its captures stay with the thread that runs the main queue. A Tracker shared
 * into the captures records when and where its last reference went. The tests give up their own
 * reference first, join the worker, see that nothing has ended yet, and only then run the queue,
 * so the order of those steps is what gives the checks their meaning.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "dispatch/MainQueue.h"
#include "dispatch/Relay.h"

using namespace dispatch;

namespace {

// Notes the thread it ends on.
struct Tracker {
    std::atomic<bool>* ended;
    std::thread::id* endedOn;
    // The thread id is written before the atomic flag is set, so a reader that has seen the flag
    // as true can read the id without a race.
    ~Tracker() {
        *endedOn = std::this_thread::get_id();
        ended->store(true);
    }
};

}  // namespace

TEST(RelayTest, ACallFromAWorkerRunsOnTheMainQueueAndWhatItHoldsEndsThereToo) {
    auto& queue = MainQueue::shared();
    std::atomic<bool> ended{false};
    std::thread::id endedOn;
    std::string heard;
    std::thread::id ranOn;
    auto tracker = std::make_shared<Tracker>(&ended, &endedOn);
    auto relayed = relay(queue, [tracker, &heard, &ranOn](const std::string& text, int number) {
        heard = text + " " + std::to_string(number);
        ranOn = std::this_thread::get_id();
    });
    // With this reference still held, the Tracker would outlive the callback and the wait below
    // would time out.
    tracker.reset();

    // The worker holds the only copy: it calls it, then drops it.
    std::thread worker([relayed = std::move(relayed)]() mutable {
        std::string text = "reply";
        relayed(text, 7);
        // The queue has not run yet, so "reply 7" can only be heard if the argument was copied
        // when the call was made.
        text = "changed after the call";
        relayed = nullptr;
    });
    // The id has to be taken before join: a joined thread reports the default id, and the last
    // comparison would then prove nothing.
    std::thread::id workerId = worker.get_id();
    worker.join();
    EXPECT_FALSE(ended.load()) << "the callback's captures ended on the worker";

    ASSERT_TRUE(queue.runUntilSeconds([&] { return ended.load(); }, 5));
    EXPECT_EQ(heard, "reply 7");
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(endedOn, std::this_thread::get_id());
    EXPECT_NE(endedOn, workerId);
}

TEST(RelayTest, DroppedUncalledOnAWorkerItStillEndsOnTheMainThreadAndAnEmptyOneIsNeverCalled) {
    auto& queue = MainQueue::shared();
    std::atomic<bool> ended{false};
    std::thread::id endedOn;
    auto tracker = std::make_shared<Tracker>(&ended, &endedOn);
    std::function<void()> callback = [tracker] {};
    tracker.reset();
    std::thread([relayed = relay(queue, std::move(callback))]() mutable { relayed = nullptr; }).join();
    EXPECT_FALSE(ended.load());
    ASSERT_TRUE(queue.runUntilSeconds([&] { return ended.load(); }, 5));
    EXPECT_EQ(endedOn, std::this_thread::get_id());

    // Dropped on the main thread it ends at once.
    std::atomic<bool> endedHere{false};
    std::thread::id endedHereOn;
    {
        auto held = std::make_shared<Tracker>(&endedHere, &endedHereOn);
        auto relayed = relay(queue, [held] {});
        held.reset();
    }
    EXPECT_TRUE(endedHere.load());

    // Had the empty function been queued, running it in the drain below would throw
    // std::bad_function_call.
    auto empty = relay(queue, std::function<void(int)>());
    std::thread([empty] { empty(1); }).join();
    queue.drain();
}
