#pragma once

#include <cstdint>

namespace QVSite {

// Told which navigation item a person chose: the side menu, the tab bar, the
// swipe bar and the drop-down menu report the chosen row, cell or entry.
class NavItemDelegate {
public:
    virtual ~NavItemDelegate() = default;
    // index: the position of the item in the root screen's configuration, the one the
    // side menu and the bars show.
    virtual void didSelectNavItemWithIndex(int64_t index) = 0;
};

}  // namespace QVSite
