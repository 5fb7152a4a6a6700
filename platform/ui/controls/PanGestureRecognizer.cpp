/*
 * Plays a whole drag through the recogniser's states in one call, after walking from the touched
 * view up its superviews to find an enabled pan recogniser. The first one found decides the
 * result, even if it then refuses a transition.
 */
#include "ui/controls/PanGestureRecognizer.h"

#include "ui/views/View.h"

namespace ui {

bool PanGestureRecognizer::drive(Point translation) {
    // Cleared before Began, so that actions run at that point don't read the previous drag's
    // distance.
    translation_ = {0, 0};
    if (!transition(GestureState::Began)) return false;
    translation_ = translation;
    if (!transition(GestureState::Changed)) return false;
    return transition(GestureState::Ended);
}

bool PanGestureRecognizer::simulatePan(const std::shared_ptr<View>& view, Point translation) {
    if (!view || !view->canReceiveTouches()) return false;
    for (auto v = view; v; v = v->superview()) {
        auto recognizers = v->gestureRecognizers();
        for (auto& g : recognizers) {
            auto pan = std::dynamic_pointer_cast<PanGestureRecognizer>(g);
            if (pan && pan->isEnabled()) return pan->drive(translation);
        }
    }
    return false;
}

}  // namespace ui
