/*
 * Checks that a Console::Capture records the lines printed while it lives, including those of
 * nested captures and of other threads, and that lines printed at the same time are neither mixed
 * nor lost.
 */
#include <gtest/gtest.h>

#include <thread>

#include "foundation/Console.h"

using foundation::Console;

namespace {

TEST(ConsoleTest, CaptureRecordsOnlyWhileAliveAndNests) {
    Console::print("before");
    Console::Capture outer;
    Console::print("one");
    {
        Console::Capture inner;
        Console::print("two");
        EXPECT_EQ(inner.lines(), std::vector<std::string>{"two"});
    }
    Console::print("three");
    // An inner capture does not take lines away from the outer one: "two" was recorded by both.
    EXPECT_EQ(outer.lines(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(outer.contains("hre"));
    EXPECT_FALSE(outer.contains("before"));
}

TEST(ConsoleTest, LinesFromManyThreadsArriveWhole) {
    Console::Capture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) Console::print("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (auto& thread : threads) thread.join();
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 800u);
    // Each thread's lines are whole and in that thread's order.
    int next[4] = {0, 0, 0, 0};
    // Lines of different threads may interleave freely. Within one thread the numbers must run 0,
    // 1, 2 and so on, so a lost, doubled or swapped line fails at the first gap.
    for (const auto& line : lines) {
        int t = 0, i = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
        ASSERT_EQ(i, next[t]++);
    }
}

}  // namespace
