/*
 * Runs posted blocks and timers one at a time on the thread that drives the queue. Under one
 * mutex, immediate blocks wait in posting order and delayed entries by due time; runOne takes one
 * entry out and runs it with the mutex released, so it may post, schedule or stop. An idle main
 * thread sleeps in GLib's poll and other drivers on the condition variable, which is why posting,
 * scheduling, stopping and changing the clock signal both.
 */
#include "dispatch/MainQueue.h"

#include "dispatch/GLibLoop.h"

namespace dispatch {

void Timer::invalidate() { valid_ = false; }

MainQueue& MainQueue::shared() {
    static MainQueue* queue = new MainQueue();  // never destroyed: worker threads may post at exit
    return *queue;
}

MainQueue::MainQueue() : clock_(std::make_shared<SteadyClock>()), mainThread_(std::this_thread::get_id()) {}

void MainQueue::post(Block block) {
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(block));
    }
    cv_.notify_all();
    GLibLoop::wake();
}

void MainQueue::postAfter(Duration delay, Block block) {
    if (delay < Duration::zero()) delay = Duration::zero();
    // Even a zero delay goes among the delayed entries, so once due it runs ahead of blocks
    // already posted.
    scheduleDelayed(now() + delay, Delayed{std::move(block), nullptr});
}

std::shared_ptr<Timer> MainQueue::scheduleTimer(Duration interval, bool repeats, std::function<void(Timer&)> block) {
    if (interval < Duration::zero()) interval = Duration::zero();
    auto timer = std::shared_ptr<Timer>(new Timer(*this, interval, repeats, std::move(block)));
    // The entry shares ownership, so a pending timer lives on when the caller drops the returned
    // pointer; invalidate is what ends it.
    scheduleDelayed(now() + interval, Delayed{nullptr, timer});
    return timer;
}

void MainQueue::scheduleDelayed(TimePoint at, Delayed entry) {
    {
        std::lock_guard lock(mutex_);
        // Entries with the same due time keep the order they were added in, as a multimap inserts
        // after equal keys.
        delayed_.emplace(at, std::move(entry));
    }
    cv_.notify_all();
    GLibLoop::wake();
}

bool MainQueue::isMainThread() const {
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == mainThread_;
}

void MainQueue::adoptCurrentThread() {
    std::lock_guard lock(mutex_);
    mainThread_ = std::this_thread::get_id();
}

bool MainQueue::runOne() {
    Block block;
    std::shared_ptr<Timer> timer;
    TimePoint firedAt;
    {
        std::unique_lock lock(mutex_);
        // The clock is read with the queue's mutex held, and a ManualClock then locks its own.
        // Calling a listener or this queue with the clock's mutex held would take the two in the
        // opposite order and could deadlock.
        const TimePoint now = clock_->now();
        // Due delayed work first, so a block that was due before a later post runs before it.
        if (!delayed_.empty() && delayed_.begin()->first <= now) {
            auto it = delayed_.begin();
            firedAt = it->first;
            block = std::move(it->second.block);
            timer = std::move(it->second.timer);
            delayed_.erase(it);
        } else if (!ready_.empty()) {
            block = std::move(ready_.front());
            ready_.pop_front();
        } else {
            return false;
        }
    }
    if (timer) {
        // Invalidating leaves the entry in place until it is due, and it is dropped here. True
        // still means an entry was used up, so callers go on to the next.
        if (!timer->isValid()) return true;
        if (timer->repeats()) {
            // Next fire is measured from the scheduled time, so a late fire does not drift.
            TimePoint next = firedAt + std::max(timer->interval(), Duration(1));
            // Due at 10.0 s with a 1 s interval but run at 10.3, it is next due at 11.0. The
            // minimum of one tick keeps a zero interval from being due again at the same instant,
            // which would hold drain() forever on a clock that stands still. Scheduling comes
            // before the block, so a block that invalidates its timer also cancels this entry.
            scheduleDelayed(next, Delayed{nullptr, timer});
        } else {
            // Marked invalid before its block runs, so a one-shot timer already reads as finished
            // inside it.
            timer->invalidate();
        }
        timer->block_(*timer);
        return true;
    }
    if (block) block();
    return true;
}

bool MainQueue::hasWorkDue() const {
    std::lock_guard lock(mutex_);
    return !ready_.empty() || (!delayed_.empty() && delayed_.begin()->first <= clock_->now());
}

bool MainQueue::nextDeadline(TimePoint& out) const {
    std::lock_guard lock(mutex_);
    if (delayed_.empty()) return false;
    out = delayed_.begin()->first;
    return true;
}

void MainQueue::fireDueOnClock() {
    // Run only what is due (and what that posts), the same as drain().
    drain();
}

void MainQueue::drain() {
    while (runOne()) {
    }
    // What GLib has ready now (engine signals), and what that posts.
    if (isMainThread() && GLibLoop::dispatchReady()) {
        while (runOne()) {
        }
    }
}

void MainQueue::runForever() {
    {
        std::lock_guard lock(mutex_);
        // Cleared on entry, so a stop() made before this call has no effect on it.
        stopped_ = false;
    }
    const bool onMain = isMainThread();
    for (;;) {
        drain();
        std::unique_lock lock(mutex_);
        // Checked after drain(), so work already due still runs before the loop ends.
        if (stopped_) return;
        if (!ready_.empty()) continue;
        std::optional<TimePoint> until;
        // A manual clock's deadlines do not arrive by waiting, so with one the sleep has no time
        // limit and ends by a wake-up.
        if (!delayed_.empty() && !clock_->isManual()) until = delayed_.begin()->first;
        if (onMain) {
            // Sleep in GLib's poll so that engine events wake the queue too; posts wake it.
            lock.unlock();
            if (GLibLoop::waitAndDispatch(until)) continue;
            // Another thread owns the GLib context, so this one waits on the condition variable. A
            // post or stop may have come while the mutex was free, so both are looked at again
            // before sleeping.
            lock.lock();
            if (stopped_) return;
            if (!ready_.empty()) continue;
        }
        if (until) {
            cv_.wait_until(lock, *until);
        } else {
            cv_.wait(lock);
        }
    }
}

void MainQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    cv_.notify_all();
    GLibLoop::wake();
}

bool MainQueue::runUntil(const std::function<bool()>& predicate, Duration timeout) {
    // Measured on the steady clock even when a ManualClock is set, so the timeout passes in real
    // time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const bool onMain = isMainThread();
    for (;;) {
        while (runOne()) {
            // Asked after every block, so the rest of the queue is left untouched once the
            // predicate holds.
            if (predicate()) return true;
        }
        if (onMain && GLibLoop::dispatchReady()) {
            if (predicate()) return true;
            continue;
        }
        if (predicate()) return true;
        std::unique_lock lock(mutex_);
        if (!ready_.empty()) continue;
        // Look at the predicate again every few milliseconds: what it waits
        // for may be set by another thread without posting anything here.
        auto wakeAt = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        if (!delayed_.empty() && !clock_->isManual()) {
            wakeAt = std::min(wakeAt, delayed_.begin()->first);
        }
        // Reached only with nothing ready, so even a zero timeout first runs what is due.
        if (std::chrono::steady_clock::now() >= deadline) break;
        if (onMain) {
            lock.unlock();
            if (GLibLoop::waitAndDispatch(wakeAt)) continue;
            lock.lock();
            if (!ready_.empty()) continue;
        }
        cv_.wait_until(lock, wakeAt);
    }
    return predicate();
}

void MainQueue::setClock(std::shared_ptr<Clock> clock) {
    std::shared_ptr<Clock> old;
    int oldListener;
    {
        std::lock_guard lock(mutex_);
        old = clock_;
        oldListener = clockListener_;
        clock_ = clock ? std::move(clock) : std::make_shared<SteadyClock>();
        clockListener_ = 0;
    }
    // Done with the queue's mutex released, to keep the lock order described in runOne. An id of 0
    // matches no listener, as ids start at 1.
    if (auto manual = std::dynamic_pointer_cast<ManualClock>(old)) manual->removeListener(oldListener);
    std::shared_ptr<Clock> current;
    {
        std::lock_guard lock(mutex_);
        current = clock_;
    }
    if (auto manual = std::dynamic_pointer_cast<ManualClock>(current)) {
        // The listener holds a plain pointer to this queue, so the queue must outlive its
        // registration.
        int id = manual->addListener(ManualClock::Listener{
            [this](TimePoint& t) { return nextDeadline(t); },
            [this] { fireDueOnClock(); },
        });
        std::lock_guard lock(mutex_);
        clockListener_ = id;
    }
    // A sleeper worked out its limit from the old clock and must do so again.
    cv_.notify_all();
    GLibLoop::wake();
}

std::shared_ptr<Clock> MainQueue::clock() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

void MainQueue::reset() {
    std::deque<Block> ready;
    std::multimap<TimePoint, Delayed> delayed;
    {
        std::lock_guard lock(mutex_);
        // Swapped out rather than cleared in place, so that no captured object is destroyed while
        // the mutex is held.
        ready.swap(ready_);
        delayed.swap(delayed_);
        mainThread_ = std::this_thread::get_id();
        stopped_ = false;
    }
    for (auto& [t, d] : delayed) {
        // Callers may still hold these timers, and would otherwise see them as valid though
        // nothing will fire them.
        if (d.timer) d.timer->invalidate();
    }
    setClock(nullptr);
    // `ready` and `delayed` are destroyed here, outside the lock: their captures may post.
}

}  // namespace dispatch
