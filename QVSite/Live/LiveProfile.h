#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QVSite/Live/LiveUser.h"
#include "foundation/Json.h"
#include "foundation/Url.h"

namespace kits {
class ImageCache;
}

namespace QVSite {

// What the live screens read of a community profile reply.
class LiveProfile {
public:
    // The avatar address of one size ("mid", "tiny") under "avatar"; none when
    // it is missing, not text, not a URL or not http(s), since only those are fetched.
    static std::optional<foundation::Url> avatarAddress(const foundation::Json& profile, const std::string& size);
    // Fetches the member's avatar through the image cache when there is an address;
    // the picture becomes the member's `avatar`, then `arrived` runs. A failed
    // download changes nothing.
    static void fetchAvatar(kits::ImageCache& images, const std::shared_ptr<LiveUser>& user,
                            std::function<void()> arrived = {});
};

}  // namespace QVSite
