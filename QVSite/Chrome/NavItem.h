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

    // The address the link loads at: the link itself when it already is a web
    // address, else the link percent-encoded, so that one with spaces or non-ASCII
    // characters still loads.
    std::string loadableLink() const;
    // Whether a page's address is this item's: the link as written or as it loads.
    bool matchesURL(const std::string& url) const;

    std::string title;
    std::string link;
    // One or more characters of the "icomoon" icon font.
    std::string icon;
};

}  // namespace QVSite
