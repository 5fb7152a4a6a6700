/*
 * Reads avatar addresses from profile replies and loads the pictures into shared `LiveUser`
 * objects.
 */
#include "QVSite/Live/LiveProfile.h"

#include "kits/ImageCache.h"

namespace QVSite {

std::optional<foundation::Url> LiveProfile::avatarAddress(const foundation::Json& profile, const std::string& size) {
    auto url = foundation::Url::parse(profile["avatar"][size].string());
    if (!url || !url->isHttp()) return std::nullopt;
    return url;
}

void LiveProfile::fetchAvatar(kits::ImageCache& images, const std::shared_ptr<LiveUser>& user,
                              std::function<void()> arrived) {
    // Without a member or an address, `arrived` never runs.
    if (!user || !user->avatarURL) return;
    // The callback holds the member strongly, so it outlives the download.
    images.fetch(user->avatarURL->absoluteString(), [user, arrived](std::shared_ptr<ui::Image> image) {
        if (!image) return;
        user->avatar = std::move(image);
        if (arrived) arrived();
    });
}

}  // namespace QVSite
