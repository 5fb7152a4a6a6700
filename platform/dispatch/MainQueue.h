#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "dispatch/Clock.h"

namespace dispatch {

class MainQueue;

// A repeating or one-shot timer on the main queue. Invalidate it to stop it;
// dropping the last reference does not stop it (the queue keeps it alive),
// as with the platform's run-loop timers.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    void invalidate();
    bool isValid() const { return valid_.load(); }
    Duration interval() const { return interval_; }
    bool repeats() const { return repeats_; }

private:
    friend class MainQueue;
    Timer(MainQueue& queue, Duration interval, bool repeats, std::function<void(Timer&)> block)
        : queue_(queue), interval_(interval), repeats_(repeats), block_(std::move(block)) {}

    MainQueue& queue_;
    Duration interval_;
    bool repeats_;
    std::function<void(Timer&)> block_;
    std::atomic<bool> valid_{true};
};

// The one interface thread's queue: blocks posted from any thread run in FIFO
// order on the main thread, delayed blocks and timers run when their time on
// the queue's clock has come.
class MainQueue {
public:
    using Block = std::function<void()>;

    static MainQueue& shared();

    // Any thread.
    void post(Block block);
    void postAfter(Duration delay, Block block);
    void postAfterSeconds(double delay, Block block) { postAfter(seconds(delay), std::move(block)); }

    // Main thread. The block receives the timer so that it can invalidate itself.
    std::shared_ptr<Timer> scheduleTimer(Duration interval, bool repeats, std::function<void(Timer&)> block);

    bool isMainThread() const;
    // Makes the calling thread the main thread (the process's first user is it by default).
    void adoptCurrentThread();

    // Runs until stop() is called.
    void runForever();
    void stop();

    // Runs posted and due work until the predicate holds or the real-time
    // timeout passes; answers the predicate's last value. The predicate is
    // checked after each block and every few milliseconds, so it may wait on
    // state that other threads set. For tests.
    bool runUntil(const std::function<bool()>& predicate, Duration timeout);
    bool runUntilSeconds(const std::function<bool()>& predicate, double timeout) {
        return runUntil(predicate, seconds(timeout));
    }
    // Runs everything posted and due now, including what that work posts.
    void drain();
    // Whether a posted block waits or a delayed one is due; any thread.
    bool hasWorkDue() const;

    // The clock delayed work is measured on. Replace it only while nothing is scheduled.
    void setClock(std::shared_ptr<Clock> clock);
    // Shared, so a clock replaced by setClock or reset stays alive for whoever still reads it.
    std::shared_ptr<Clock> clock() const;
    TimePoint now() const { return clock()->now(); }

    // Drops all pending work and timers, restores the steady clock and adopts
    // the calling thread. Tests call it between cases.
    void reset();

private:
    MainQueue();
    friend class Timer;

    struct Delayed {
        Block block;
        std::shared_ptr<Timer> timer;
    };

    // Runs one ready block or due delayed entry; answers whether it ran anything.
    bool runOne();
    bool nextDeadline(TimePoint& out) const;
    void fireDueOnClock();
    void scheduleDelayed(TimePoint at, Delayed entry);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Block> ready_;
    std::multimap<TimePoint, Delayed> delayed_;
    std::shared_ptr<Clock> clock_;
    int clockListener_ = 0;
    std::thread::id mainThread_;
    bool stopped_ = false;
};

// Shorthand for MainQueue::shared().post(block).
inline void async(MainQueue::Block block) { MainQueue::shared().post(std::move(block)); }

}  // namespace dispatch
