/*
 * Turns a member id into a picture in two requests: setUserId() asks for the profile, and
 * showProfile() fetches the avatar it names. Cells are reused while requests run, so each reply
 * carries the id it was asked for and is dropped when userId_ has changed.
 */
#include "QVSite/Live/Header/LiveAudienceCell.h"

#include "QVSite/Live/Header/AvatarAddress.h"
#include "QVSite/Networking/CommunityURL.h"
#include "QVSite/Networking/UserInfoRequest.h"
#include "kits/ImageCache.h"
#include "ui/views/Constraints.h"
#include "ui/graphics/Image.h"

namespace QVSite {

const std::string& LiveAudienceCell::reuseIdentifier() {
    static const std::string identifier = "LiveAudienceCell";
    return identifier;
}

LiveAudienceCell::LiveAudienceCell(kits::ImageCache& images, ui::Rect frame, std::string reuseIdentifier)
    : ui::CollectionViewCell(frame, std::move(reuseIdentifier)), images_(images), imageView_(ui::ImageView::create()) {
    // Taken once from the initial frame: a 30 by 30 cell gets radius 15, a circle. A later resize
    // leaves the radius as it is.
    layer().cornerRadius = frame.width() / 2;
    setClipsToBounds(true);
    // On the cell itself, not its content view; it fills the cell (see layoutSubviews).
    addSubview(imageView_);
}

void LiveAudienceCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    imageView_->setFrame(bounds());
}

void LiveAudienceCell::setUserId(std::optional<std::string> id) {
    userId_ = std::move(id);
    // Clearing the id makes pending replies stale but leaves the current picture in place.
    if (!userId_) return;
    std::weak_ptr<LiveAudienceCell> weak = std::static_pointer_cast<LiveAudienceCell>(shared_from_this());
    const std::string asked = *userId_;
    auto request = std::make_shared<UserInfoRequest>(
        net::HttpMethod::GET, userProfileURL(asked), Networking::Request::Headers{}, std::nullopt, std::nullopt,
        [weak, asked](const foundation::Json& reply) {
            if (auto cell = weak.lock()) cell->showProfile(asked, avatarAddress(reply["avatar"]["mid"]));
        },
        nullptr);
    request->send();
}

void LiveAudienceCell::showProfile(const std::string& id, const std::optional<std::string>& avatarAddress) {
    // A reused cell that shows another member by now keeps what it shows.
    if (userId_ != id) return;
    // Replaces the previous member's picture first, so a member without a usable avatar keeps the
    // placeholder.
    imageView_->setImage(ui::Image::named("live_avatar"));
    if (!avatarAddress) return;
    std::weak_ptr<LiveAudienceCell> weak = std::static_pointer_cast<LiveAudienceCell>(shared_from_this());
    images_.fetch(*avatarAddress, [weak, id](std::shared_ptr<ui::Image> picture) {
        auto cell = weak.lock();
        // Checked again, since the cell may have been given another id during the download.
        if (cell && cell->userId_ == id) cell->imageView_->setImage(std::move(picture));
    });
}

}  // namespace QVSite
