/*
 * Checks type, parsing and scheme in turn, then returns the parsed URL's own text, not the raw
 * entry.
 */
#include "QVSite/Live/Header/AvatarAddress.h"

#include "foundation/Url.h"

namespace QVSite {

std::optional<std::string> avatarAddress(const foundation::Json& entry) {
    if (!entry.isString()) return std::nullopt;
    auto url = foundation::Url::parse(entry.string());
    if (!url || !url->isHttp()) return std::nullopt;
    return url->absoluteString();
}

}  // namespace QVSite
