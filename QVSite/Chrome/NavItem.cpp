#include "QVSite/Chrome/NavItem.h"

#include "foundation/Url.h"

namespace QVSite {

NavItem::NavItem(const foundation::Json& json)
    : title(json["title"].string()), link(json["link"].string()), icon(json["icon"].string()) {}

std::string NavItem::loadableLink() const {
    if (auto url = foundation::Url::parse(link); url && url->isHttp()) return link;
    return foundation::percentEncode(link, foundation::CharacterSet::queryAllowed);
}

// A page reports the address it loaded at: a link that had to be encoded never
// equals it as written.
bool NavItem::matchesURL(const std::string& url) const { return url == link || url == loadableLink(); }

}  // namespace QVSite
