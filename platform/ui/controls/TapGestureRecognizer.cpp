/*
 * Delivers a simulated tap by searching from the touched view up through its superviews.
 */
#include "ui/controls/TapGestureRecognizer.h"

#include "ui/views/View.h"

namespace ui {

bool TapGestureRecognizer::simulateTap(const std::shared_ptr<View>& view, int taps) {
    if (!view || !view->canReceiveTouches()) return false;
    for (auto v = view; v; v = v->superview()) {
        auto recognizers = v->gestureRecognizers();
        for (auto& g : recognizers) {
            auto tap = std::dynamic_pointer_cast<TapGestureRecognizer>(g);
            // The count must match exactly: a double-tap recogniser ignores a single tap, and the
            // search goes on past it.
            if (tap && tap->isEnabled() && tap->numberOfTapsRequired() == taps) return tap->recognize();
        }
    }
    return false;
}

}  // namespace ui
