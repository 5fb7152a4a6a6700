#pragma once

#include <memory>
#include <string>

#include "foundation/Json.h"

namespace QVSite {

// What is shared for a page or a room. Handed around by reference and replaced
// whole, never changed in place once shared.
class ShareSite {
public:
    std::string shareTitle;
    std::string shareDescr;
    std::string shareLogoUrl;  // the address of the logo picture

    // From a page's "TOLVARZ.api.share_info()" answer: "title", "desc", "pic",
    // each empty when missing or not text.
    static std::shared_ptr<ShareSite> fromShareInfo(const foundation::Json& info);
};

}  // namespace QVSite
