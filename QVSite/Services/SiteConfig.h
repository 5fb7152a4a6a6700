#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QVSite/Chrome/NavItem.h"
#include "foundation/Json.h"

namespace QVSite {

// The site's theme and navigation, built once from the "data" object of the
// site's public information and never changed afterwards (a newer one replaces
// it in the configuration service).
class SiteConfig {
public:
    // Never fails: any value, also one that is not an object, gives a complete
    // configuration; missing or non-text members are empty text, a missing or
    // non-array "items" gives no items, and every element of "items" is one item.
    explicit SiteConfig(const foundation::Json& json);

    // Whether a page's address is one of the items' links (NavItem::matchesURL).
    bool listsItemURL(const std::string& url) const;

    std::string themeColor;                          // "theme" -> "color-t", e.g. "#333333"
    std::string subColor;                            // "theme" -> "color-b"
    std::string navType;                             // "nav" -> "nav_theme_type", "t1" to "t6"
    std::vector<std::shared_ptr<NavItem>> navItems;  // "nav" -> "items", in the site's order
};

}  // namespace QVSite
