/*
 * Applies animation blocks immediately and imitates only their timing, through a delayed
 * completion on the main queue. The animate overloads all end in run, which logs the request,
 * calls the block and schedules the completion. The log is one shared list that AnimationLog reads
 * and clears.
 */
#include "ui/controllers/Animation.h"

#include <algorithm>
#include <deque>

#include "dispatch/MainQueue.h"

namespace ui {

namespace {

std::deque<AnimationRecord>& records() {
    static std::deque<AnimationRecord> list;
    return list;
}

void run(const AnimationRecord& record, const std::function<void()>& animations, AnimationCompletion completion) {
    records().push_back(record);
    // Each call adds one record, so removing one is enough to stay within capacity.
    if (records().size() > AnimationLog::capacity) records().pop_front();
    // The record is already stored, so an animation started inside the block is logged after this
    // one.
    if (animations) animations();
    if (!completion) return;
    // Negative parts count as zero: a delay of -1 with a duration of 0.3 completes after 0.3
    // seconds.
    double total = std::max(0.0, record.delay) + std::max(0.0, record.duration);
    auto done = [completion = std::move(completion)] { completion(true); };
    // Even an instant animation finishes asynchronously, as callers expect.
    if (total <= 0)
        dispatch::MainQueue::shared().post(std::move(done));
    else
        dispatch::MainQueue::shared().postAfterSeconds(total, std::move(done));
}

}  // namespace

void animate(double duration, double delay, AnimationOptions options, const std::function<void()>& animations,
             AnimationCompletion completion) {
    run({duration, delay, options, std::nullopt, std::nullopt}, animations, std::move(completion));
}

void animate(double duration, const std::function<void()>& animations, AnimationCompletion completion) {
    animate(duration, 0, AnimationOptions::None, animations, std::move(completion));
}

void animate(double duration, double delay, double damping, double velocity, AnimationOptions options,
             const std::function<void()>& animations, AnimationCompletion completion) {
    run({duration, delay, options, damping, velocity}, animations, std::move(completion));
}

std::optional<AnimationRecord> AnimationLog::last() {
    if (records().empty()) return std::nullopt;
    return records().back();
}

std::vector<AnimationRecord> AnimationLog::all() { return {records().begin(), records().end()}; }

void AnimationLog::clear() { records().clear(); }

}  // namespace ui
