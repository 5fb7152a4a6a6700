/*
 * Checks that the main queue and GLib's default main context are served by one loop, so that
 * neither starves the other. GLib callbacks and posted blocks append to a shared vector or stop
 * the queue, while the test thread drives the loop through runUntilSeconds, runForever or drain.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "dispatch/MainQueue.h"

namespace {

using dispatch::MainQueue;

// The caller's vector must outlive the source, since only its address is handed to GLib. Removing
// the source after one call keeps it from appending again in a later wait.
gboolean appendOnce(gpointer data) {
    static_cast<std::vector<std::string>*>(data)->push_back("glib");
    return G_SOURCE_REMOVE;
}

gboolean stopQueue(gpointer) {
    MainQueue::shared().stop();
    return G_SOURCE_REMOVE;
}

TEST(GLibLoopTest, RunUntilDispatchesGLibSourcesBetweenPostedBlocks) {
    std::vector<std::string> order;
    auto& queue = MainQueue::shared();
    queue.post([&] { order.push_back("first"); });
    g_idle_add(appendOnce, &order);
    queue.post([&] {
        order.push_back("second");
        // Posted from inside a running block, yet still ahead of the idle source that was added
        // earlier.
        queue.post([&] { order.push_back("third"); });
    });
    ASSERT_TRUE(queue.runUntilSeconds([&] { return order.size() == 4; }, 10));
    // Posted work keeps its order; the GLib source runs once the queue has nothing ready.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third", "glib"}));
}

TEST(GLibLoopTest, AWaitWakesForAGLibTimeout) {
    std::vector<std::string> order;
    g_timeout_add(30, appendOnce, &order);
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(MainQueue::shared().runUntilSeconds([&] { return !order.empty(); }, 10));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(GLibLoopTest, RunForeverServesGLibSourcesAndPostsFromOtherThreads) {
    auto& queue = MainQueue::shared();
    g_timeout_add(20, stopQueue, nullptr);
    queue.runForever();  // returns when the GLib source stops it

    // A plain bool is enough: the block that sets it runs on the thread inside runForever, not on
    // the poster.
    bool ran = false;
    std::thread poster([&] {
        queue.post([&] {
            ran = true;
            queue.stop();
        });
    });
    // The earlier stop ended only the earlier run, so the queue can be run again.
    queue.runForever();  // asleep in GLib's poll until the post wakes it
    poster.join();
    EXPECT_TRUE(ran);
}

TEST(GLibLoopTest, DrainRunsWhatGLibHasReady) {
    std::vector<std::string> order;
    g_idle_add(appendOnce, &order);
    MainQueue::shared().drain();
    EXPECT_EQ(order, (std::vector<std::string>{"glib"}));
}

}  // namespace
