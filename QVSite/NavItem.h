#pragma once

#include <string>

#include "foundation/Json.h"

namespace QVSite {

// One navigation item of the site configuration. Held by shared reference.
class NavItem {
public:
    // Reads "title", "link" and "icon" as text; a missing or non-text member, or a
    // value that is not an object, gives empty text.
    explicit NavItem(const foundation::Json& json);

    std::string title;
    std::string link;
    // One or more characters of the "icomoon" icon font.
    std::string icon;
};

}  // namespace QVSite
