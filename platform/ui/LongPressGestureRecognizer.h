#pragma once

#include <memory>
#include <vector>

#include "ui/GestureRecognizer.h"

namespace ui {

// Recognises a press held for minimumPressDuration. Its actions run on every state
// change: began, then changed while the finger moves, then ended or cancelled.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }

    // Moves the gesture through `states` in order; a sequence that does not start with
    // Began, or that continues after Ended/Cancelled, stops at the first bad step.
    // Answers how many states ran.
    std::size_t drive(const std::vector<GestureState>& states);

    // A press on `view` through `states` (default: began, then ended) for the first
    // enabled long-press recogniser on the view or its nearest ancestor having one.
    static std::size_t simulateLongPress(const std::shared_ptr<View>& view,
                                         const std::vector<GestureState>& states = {GestureState::Began,
                                                                                    GestureState::Ended});

private:
    double minimumPressDuration_ = 0.5;
};

}  // namespace ui
