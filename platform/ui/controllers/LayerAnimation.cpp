/*
 * Turns the time since an animation began into shaped progress and a finished state.
 */
#include "ui/controllers/LayerAnimation.h"

#include <chrono>

namespace ui {

namespace {

double elapsedSeconds(const std::optional<dispatch::TimePoint>& begin, dispatch::TimePoint now) {
    if (!begin) return 0;
    return std::chrono::duration<double>(now - *begin).count();
}

}  // namespace

double LayerAnimation::progressAt(dispatch::TimePoint now) const {
    if (!beginTime_) return 0;
    // Answered before the division below, so a zero duration jumps to the end. With 0.25 seconds,
    // 0.1 elapsed gives 0.4 to the curve.
    if (duration_ <= 0) return 1;
    double time = elapsedSeconds(beginTime_, now) / duration_;
    return timingFunction_.value_or(TimingFunction::defaultCurve()).progressAt(time);
}

bool LayerAnimation::isFinishedAt(dispatch::TimePoint now) const {
    return beginTime_ && elapsedSeconds(beginTime_, now) >= duration_;
}

}  // namespace ui
