/*
 * Keeps a time that moves only when advanced, and lets registered listeners run their work at each
 * deadline passed on the way. Advancing repeatedly asks the listeners for their earliest deadline,
 * sets the time to it and fires them all, until none is left up to the target. The mutex guards
 * the time and the listener list but is not held during callbacks, which may read the clock
 * themselves.
 */
#include "dispatch/Clock.h"

#include <optional>

namespace dispatch {

ManualClock::ManualClock() : now_(TimePoint{} + std::chrono::hours(24)) {}

TimePoint ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::advance(Duration by) {
    const TimePoint target = now() + by;
    for (;;) {
        std::vector<Listener> listeners;
        {
            std::lock_guard lock(mutex_);
            // Copied afresh each round, so a listener added or removed by fired work counts from
            // the next round.
            for (auto& [id, l] : listeners_) listeners.push_back(l);
        }
        std::optional<TimePoint> next;
        for (auto& l : listeners) {
            TimePoint t;
            // Asked again after every firing: advancing by 10 s with a 3 s repeating timer stops
            // at 3, 6 and 9 s, then ends at 10.
            if (l.nextDeadline(t) && t <= target && (!next || t < *next)) next = t;
        }
        if (!next) break;
        {
            std::lock_guard lock(mutex_);
            // An overdue deadline fires at the current time; the clock does not go back to it.
            if (*next > now_) now_ = *next;
        }
        for (auto& l : listeners) l.fireDue();
    }
    std::lock_guard lock(mutex_);
    if (target > now_) now_ = target;
}

int ManualClock::addListener(Listener listener) {
    std::lock_guard lock(mutex_);
    int id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void ManualClock::removeListener(int id) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [id](auto& p) { return p.first == id; });
}

}  // namespace dispatch
