#include "dispatch/WallClock.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace dispatch {

namespace {

struct State {
    std::mutex mutex;
    std::shared_ptr<const WallClock::Source> source;
};

State& state() {
    static State* s = new State();  // never destroyed: other threads may read the time at exit
    return *s;
}

double systemNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

double WallClock::now() {
    std::shared_ptr<const Source> source;
    {
        std::lock_guard lock(state().mutex);
        source = state().source;
    }
    // Called outside the lock, so a source may itself take locks.
    return source && *source ? (*source)() : systemNow();
}

void WallClock::set(Source source) {
    auto next = source ? std::make_shared<const Source>(std::move(source)) : nullptr;
    std::lock_guard lock(state().mutex);
    state().source = std::move(next);
}

WallClock::Source WallClock::current() {
    std::lock_guard lock(state().mutex);
    return state().source ? *state().source : Source();
}

ScopedWallClock::ScopedWallClock(WallClock::Source source) : previous_(WallClock::current()) {
    WallClock::set(std::move(source));
}

ScopedWallClock::ScopedWallClock(double seconds)
    : previous_(WallClock::current()), fixed_(std::make_shared<double>(seconds)) {
    // The fixed time is read from other threads too (HTTP callbacks), so it is an atomic read.
    auto fixed = fixed_;
    WallClock::set([fixed] { return std::atomic_ref<double>(*fixed).load(); });
}

ScopedWallClock::~ScopedWallClock() { WallClock::set(std::move(previous_)); }

void ScopedWallClock::setSeconds(double seconds) {
    if (fixed_) std::atomic_ref<double>(*fixed_).store(seconds);
}

void ScopedWallClock::advanceSeconds(double by) {
    if (fixed_) std::atomic_ref<double>(*fixed_).store(std::atomic_ref<double>(*fixed_).load() + by);
}

}  // namespace dispatch
