/*
 * Runs a long-press gesture through given states, without touches or timing, on the first enabled
 * recogniser found from a view upwards.
 */
#include "ui/LongPressGestureRecognizer.h"

#include "ui/View.h"

namespace ui {

std::size_t LongPressGestureRecognizer::drive(const std::vector<GestureState>& states) {
    std::size_t ran = 0;
    bool active = false;
    for (auto s : states) {
        bool allowed = active ? (s == GestureState::Changed || s == GestureState::Ended || s == GestureState::Cancelled)
                              : s == GestureState::Began;
        // transition() may refuse a state too. Began, Ended, Changed answers 2: Ended clears
        // active, after which only Began is allowed.
        if (!allowed || !transition(s)) break;
        ++ran;
        active = s == GestureState::Began || s == GestureState::Changed;
    }
    return ran;
}

std::size_t LongPressGestureRecognizer::simulateLongPress(const std::shared_ptr<View>& view,
                                                          const std::vector<GestureState>& states) {
    if (!view || !view->canReceiveTouches()) return 0;
    for (auto v = view; v; v = v->superview()) {
        auto recognizers = v->gestureRecognizers();
        for (auto& g : recognizers) {
            auto press = std::dynamic_pointer_cast<LongPressGestureRecognizer>(g);
            // The search ends here even if drive() runs no state; ancestors are not tried.
            if (press && press->isEnabled()) return press->drive(states);
        }
    }
    return 0;
}

}  // namespace ui
