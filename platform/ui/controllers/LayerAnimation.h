#pragma once

#include <memory>
#include <optional>
#include <string>

#include "dispatch/Clock.h"
#include "ui/controllers/TimingFunction.h"

namespace ui {

// An animation of one property of a layer (named by its key path), added to a
// layer under a key. It changes only what is presented, never the layer's or
// the view's own values, and runs on the main queue's clock from the moment it
// is added. Main thread only.
class LayerAnimation {
public:
    virtual ~LayerAnimation() = default;

    // The layer keeps its own copy, so changing an animation after adding it
    // changes nothing that runs.
    virtual std::shared_ptr<LayerAnimation> copy() const = 0;

    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }
    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }
    const std::optional<TimingFunction>& timingFunction() const { return timingFunction_; }
    void setTimingFunction(std::optional<TimingFunction> function) { timingFunction_ = std::move(function); }
    // On by default: the layer drops the animation once it has run its course.
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool on) { removedOnCompletion_ = on; }

    // Set by the layer when it starts running the animation; absent before.
    const std::optional<dispatch::TimePoint>& beginTime() const { return beginTime_; }
    void setBeginTime(std::optional<dispatch::TimePoint> time) { beginTime_ = time; }

    // The progress (0 to 1, shaped by the timing function) at `now`; 0 before
    // it has begun, 1 once the duration has passed.
    double progressAt(dispatch::TimePoint now) const;
    bool isFinishedAt(dispatch::TimePoint now) const;

private:
    std::string keyPath_;
    double duration_ = 0.25;
    std::optional<TimingFunction> timingFunction_;
    bool removedOnCompletion_ = true;
    std::optional<dispatch::TimePoint> beginTime_;
};

}  // namespace ui
