#pragma once

#include <functional>
#include <memory>

namespace dispatch {

// The process's one source of wall-clock time (seconds since 1970): dates,
// cookie expiry, push signatures and statistics days all read it, so a test
// that sets it moves every one of them together.
class WallClock {
public:
    using Source = std::function<double()>;

    // Any thread.
    static double now();
    // An empty source puts the system clock back.
    static void set(Source source);
    static Source current();
};

// Sets the wall clock for a scope and puts back the one before on destruction,
// also when a failed assertion ends a test early.
class ScopedWallClock {
public:
    explicit ScopedWallClock(WallClock::Source source);
    // A clock that stands at `seconds` until moved with set/advance.
    explicit ScopedWallClock(double seconds);
    ~ScopedWallClock();
    ScopedWallClock(const ScopedWallClock&) = delete;
    ScopedWallClock& operator=(const ScopedWallClock&) = delete;

    // Only for the fixed-time form.
    void setSeconds(double seconds);
    void advanceSeconds(double by);

private:
    WallClock::Source previous_;
    std::shared_ptr<double> fixed_;
};

}  // namespace dispatch
