#pragma once

#include <cstdint>

namespace QVSite {

// Told which navigation item the person chose, by its position in the site's items.
class NavItemDelegate {
public:
    virtual ~NavItemDelegate() = default;
    virtual void didSelectNavItemWithIndex(std::int64_t index) = 0;
};

}  // namespace QVSite
