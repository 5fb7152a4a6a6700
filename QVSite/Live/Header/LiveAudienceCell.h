#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/views/CollectionViewCell.h"
#include "ui/views/ImageView.h"

namespace kits {
class ImageCache;
}

namespace QVSite {

// One round avatar of the audience strip. Given a member id, it asks for the
// member's profile and shows the avatar named there, fetched through images.
class LiveAudienceCell : public ui::CollectionViewCell {
public:
    static const std::string& reuseIdentifier();

    explicit LiveAudienceCell(kits::ImageCache& images, ui::Rect frame = {}, std::string reuseIdentifier = {});
    std::string className() const override { return "LiveAudienceCell"; }

    const std::optional<std::string>& userId() const { return userId_; }
    // Assigning an id sends the profile request for it; assigning none sends nothing.
    void setUserId(std::optional<std::string> id);
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }

    void layoutSubviews() override;

private:
    // The profile reply for `id`: the placeholder, then the avatar when it arrives.
    void showProfile(const std::string& id, const std::optional<std::string>& avatarAddress);

    kits::ImageCache& images_;
    std::optional<std::string> userId_;
    std::shared_ptr<ui::ImageView> imageView_;
};

}  // namespace QVSite
