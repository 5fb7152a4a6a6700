/*
 * Turns a page's share answer into a newly made ShareSite, so holders of an earlier one keep their
 * values.
 */
#include "QVSite/Share/ShareSite.h"

namespace QVSite {

std::shared_ptr<ShareSite> ShareSite::fromShareInfo(const foundation::Json& info) {
    auto site = std::make_shared<ShareSite>();
    site->shareTitle = info["title"].string();
    site->shareDescr = info["desc"].string();
    site->shareLogoUrl = info["pic"].string();
    return site;
}

}  // namespace QVSite
