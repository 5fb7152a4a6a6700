#include "QVSite/Chrome/ViewExtensions.h"

namespace QVSite {

void clearSubviews(ui::View& view, const std::function<bool(ui::View&)>& test) {
    // Walk a copy: removing changes the live list.
    const auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        if (test(*subview)) subview->removeFromSuperview();
    }
}

}  // namespace QVSite
