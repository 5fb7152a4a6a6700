/*
 * Flips one flag and reports only real changes: a second lose() in a row returns false.
 */
#include "QVSite/Live/ChatAvailability.h"

namespace QVSite {

bool ChatAvailability::lose() {
    const bool changed = available_;
    available_ = false;
    return changed;
}

bool ChatAvailability::regain() {
    const bool changed = !available_;
    available_ = true;
    return changed;
}

}  // namespace QVSite
