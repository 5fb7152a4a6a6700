/*
 * Copies three JSON members into the item's text fields.
 */
#include "QVSite/NavItem.h"

namespace QVSite {

NavItem::NavItem(const foundation::Json& json)
    : title(json["title"].string()), link(json["link"].string()), icon(json["icon"].string()) {}

}  // namespace QVSite
