/*
 * Holds a gesture's action list and the gate, transition(), through which subclasses change state
 * and run it.
 */
#include "ui/controls/GestureRecognizer.h"

#include "ui/views/View.h"

namespace ui {

GestureRecognizer::GestureRecognizer(Action action) { addTarget(std::move(action)); }

void GestureRecognizer::addTarget(Action action) {
    if (action) actions_.push_back(std::move(action));
}

bool GestureRecognizer::transition(GestureState state) {
    auto v = view();
    if (!enabled_ || !v || !v->canReceiveTouches()) return false;
    auto keep = shared_from_this();
    // Set before the actions run, so they read the new state.
    state_ = state;
    // Copy: an action may add targets.
    auto actions = actions_;
    for (auto& a : actions) a(*this);
    return true;
}

}  // namespace ui
