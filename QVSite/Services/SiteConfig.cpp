/*
 * Builds the theme and navigation from the site's JSON and answers whether an address matches one
 * of the navigation items.
 */
#include "QVSite/Services/SiteConfig.h"

namespace QVSite {

SiteConfig::SiteConfig(const foundation::Json& json)
    : themeColor(json["theme"]["color-t"].string()),
      subColor(json["theme"]["color-b"].string()),
      navType(json["nav"]["nav_theme_type"].string()) {
    for (const auto& element : json["nav"]["items"].array()) navItems.push_back(std::make_shared<NavItem>(element));
}

// The first match ends the search; without items the answer is false.
bool SiteConfig::listsItemURL(const std::string& url) const {
    for (const auto& item : navItems) {
        if (item->matchesURL(url)) return true;
    }
    return false;
}

}  // namespace QVSite
