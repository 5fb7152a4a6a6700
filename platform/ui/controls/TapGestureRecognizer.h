#pragma once

#include <memory>

#include "ui/controls/GestureRecognizer.h"

namespace ui {

// Recognises taps; its actions run once the gesture ends.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int taps) { taps_ = taps < 1 ? 1 : taps; }

    // A finished tap (of the required count) on the attached view; false when it
    // could not be recognised (disabled, detached, or the view takes no touches).
    bool recognize() { return transition(GestureState::Ended); }

    // A tap on `view` as a person would make it: the first enabled tap recogniser
    // needing `taps` taps on the view or, failing that, on its nearest ancestor
    // that has one, recognises it. False when none did.
    static bool simulateTap(const std::shared_ptr<View>& view, int taps = 1);

private:
    int taps_ = 1;
};

}  // namespace ui
