#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace dispatch {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;

// Converts seconds given as a double, the unit the app's timers are written in.
inline Duration seconds(double s) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

// Where the main queue reads the time. The app runs on the steady clock; tests
// swap in a ManualClock so that delays and timers fire only when advanced.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual bool isManual() const { return false; }
};

class SteadyClock : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

// A clock that stands still until a test advances it. Whoever schedules work
// on it (the main queue) registers a listener; advancing steps through every
// due deadline in order and lets the listener run what is due at each one.
class ManualClock : public Clock {
public:
    struct Listener {
        // Earliest pending deadline, if any.
        std::function<bool(TimePoint&)> nextDeadline;
        // Runs everything due at the clock's current time.
        std::function<void()> fireDue;
    };

    ManualClock();
    TimePoint now() const override;
    bool isManual() const override { return true; }

    // Moves time forward by `by`, firing due work at each deadline on the way,
    // in deadline order. Call on the main thread.
    void advance(Duration by);
    void advanceSeconds(double s) { advance(seconds(s)); }

    int addListener(Listener listener);
    void removeListener(int id);

private:
    mutable std::mutex mutex_;
    TimePoint now_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};

}  // namespace dispatch
