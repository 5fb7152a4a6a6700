#pragma once

#include <memory>
#include <vector>

#include "ui/graphics/Geometry.h"
#include "ui/controls/GestureRecognizer.h"

namespace dispatch {
class Timer;
}

namespace ui {

// Recognises a press held for minimumPressDuration. Its actions run on every state
// change: began, then changed while the finger moves, then ended or cancelled.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
    // How far (points) the finger may move before the press begins without failing it.
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double points) { allowableMovement_ = points; }

    // A finger on the attached view, in window coordinates. The press begins once
    // the finger has stayed down, within allowableMovement, for minimumPressDuration
    // on the main queue's clock. Before that, lifting or moving too far fails it
    // quietly (no action runs); after it, moving reports Changed, lifting Ended and
    // a cancelled touch Cancelled. A new touch while one is down is ignored.
    void touchDown(Point location);
    void touchMoved(Point location);
    void touchUp();
    void touchCancelled();
    ~LongPressGestureRecognizer() override;

    // Moves the gesture through `states` in order; a sequence that does not start with
    // Began, or that continues after Ended/Cancelled, stops at the first bad step.
    // Answers how many states ran.
    std::size_t drive(const std::vector<GestureState>& states);

    // The recogniser a press on `view` goes to: the first enabled one on the view or its
    // nearest ancestor having one; null when the view takes no touches.
    static std::shared_ptr<LongPressGestureRecognizer> pressedOn(const std::shared_ptr<View>& view);
    // A press on `view` through `states` (default: began, then ended) for the first
    // enabled long-press recogniser on the view or its nearest ancestor having one.
    static std::size_t simulateLongPress(const std::shared_ptr<View>& view,
                                         const std::vector<GestureState>& states = {GestureState::Began,
                                                                                    GestureState::Ended});

private:
    void stopTimer();

    double minimumPressDuration_ = 0.5;
    double allowableMovement_ = 10;
    bool fingerDown_ = false;
    Point start_;
    std::shared_ptr<dispatch::Timer> timer_;
};

}  // namespace ui
