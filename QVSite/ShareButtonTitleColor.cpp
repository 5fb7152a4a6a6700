/*
 * Hands out a reference to one function-local static, so callers share a single object built on
 * the first call.
 */
#include "QVSite/ShareButtonTitleColor.h"

namespace QVSite {

const ui::Color& shareButtonTitleColor() {
    static const ui::Color color(0.6, 0.6, 0.6, 1);
    return color;
}

}  // namespace QVSite
