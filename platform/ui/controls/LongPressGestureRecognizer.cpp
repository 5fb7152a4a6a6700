/*
 * Turns finger calls into long-press states, with a main queue timer deciding when the press
 * begins. Until then the state is Possible and failure is set silently; from Began on, changes go
 * through transition() and so reach the actions. fingerDown_ brackets one touch, and moves, lifts
 * and cancels outside it are ignored. drive() feeds states in directly, without finger or timer.
 */
#include "ui/controls/LongPressGestureRecognizer.h"

#include <cmath>

#include "dispatch/MainQueue.h"
#include "ui/views/View.h"

namespace ui {

LongPressGestureRecognizer::~LongPressGestureRecognizer() { stopTimer(); }

void LongPressGestureRecognizer::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void LongPressGestureRecognizer::touchDown(Point location) {
    if (fingerDown_ || !isEnabled() || !view() || !view()->canReceiveTouches()) return;
    fingerDown_ = true;
    start_ = location;
    setStateSilently(GestureState::Possible);
    // Weak, so that a pending timer does not keep the recogniser alive.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = dispatch::MainQueue::shared().scheduleTimer(
        dispatch::seconds(minimumPressDuration_), false, [weak](dispatch::Timer&) {
            auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
            if (!self || !self->fingerDown_ || self->state() != GestureState::Possible) return;
            self->timer_.reset();
            // A refusal means the recogniser was disabled or its view is gone or takes no touches;
            // once Failed, later moves and the lift report nothing.
            if (!self->transition(GestureState::Began)) self->setStateSilently(GestureState::Failed);
        });
}

void LongPressGestureRecognizer::touchMoved(Point location) {
    if (!fingerDown_) return;
    auto current = state();
    if (current == GestureState::Possible) {
        // With the default of 10, a move by (6, 8) is exactly 10 and still passes, while (8, 8) is
        // about 11.3 and fails.
        if (std::hypot(location.x - start_.x, location.y - start_.y) > allowableMovement_) {
            stopTimer();
            setStateSilently(GestureState::Failed);
        }
    } else if (current == GestureState::Began || current == GestureState::Changed) {
        transition(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchUp() {
    if (!fingerDown_) return;
    fingerDown_ = false;
    stopTimer();
    auto current = state();
    if (current == GestureState::Began || current == GestureState::Changed) {
        transition(GestureState::Ended);
    } else if (current == GestureState::Possible) {
        setStateSilently(GestureState::Failed);
    }
}

void LongPressGestureRecognizer::touchCancelled() {
    if (!fingerDown_) return;
    fingerDown_ = false;
    stopTimer();
    auto current = state();
    if (current == GestureState::Began || current == GestureState::Changed) {
        transition(GestureState::Cancelled);
    } else if (current == GestureState::Possible) {
        setStateSilently(GestureState::Failed);
    }
}

// Began, Changed, Ended, Changed answers 3: Ended clears `active`, after which only a new Began is
// allowed. A refused transition() also stops the run.
std::size_t LongPressGestureRecognizer::drive(const std::vector<GestureState>& states) {
    std::size_t ran = 0;
    bool active = false;
    for (auto s : states) {
        bool allowed = active ? (s == GestureState::Changed || s == GestureState::Ended || s == GestureState::Cancelled)
                              : s == GestureState::Began;
        if (!allowed || !transition(s)) break;
        ++ran;
        active = s == GestureState::Began || s == GestureState::Changed;
    }
    return ran;
}

std::shared_ptr<LongPressGestureRecognizer> LongPressGestureRecognizer::pressedOn(const std::shared_ptr<View>& view) {
    if (!view || !view->canReceiveTouches()) return nullptr;
    // Disabled recognisers are passed over, so a press can reach an enabled one further up.
    for (auto v = view; v; v = v->superview()) {
        for (const auto& g : v->gestureRecognizers()) {
            auto press = std::dynamic_pointer_cast<LongPressGestureRecognizer>(g);
            if (press && press->isEnabled()) return press;
        }
    }
    return nullptr;
}

std::size_t LongPressGestureRecognizer::simulateLongPress(const std::shared_ptr<View>& view,
                                                          const std::vector<GestureState>& states) {
    auto press = pressedOn(view);
    return press ? press->drive(states) : 0;
}

}  // namespace ui
