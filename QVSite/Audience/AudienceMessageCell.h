#pragma once

#include <memory>
#include <string>

#include "QVSite/Live/LiveMessage.h"
#include "ui/views/ImageView.h"
#include "ui/views/Label.h"
#include "ui/views/TableViewCell.h"

namespace kits {
class ImageCache;
}

namespace QVSite {

// The reuse identifier of the visitors' chat rows.
inline constexpr char AudienceMessageCellIdentifier[] = "AudienceMessageCell";

// One row of the visitors' chat list: a round avatar and a speech bubble with
// the line inside. The visitor's own lines sit on the right, other members'
// on the left, notices in a bubble of their own without avatar. Avatars come
// through images.
class AudienceMessageCell : public ui::TableViewCell {
public:
    static constexpr double margin = 10;
    static constexpr double inset = 12;
    static constexpr double avatarSide = 40;

    AudienceMessageCell(kits::ImageCache& images, ui::TableViewCellStyle style, std::string reuseIdentifier);
    std::string className() const override { return "AudienceMessageCell"; }

    const std::shared_ptr<LiveMessage>& message() const { return message_; }
    // Shows the row and lays the cell out for it at once.
    void setMessage(std::shared_ptr<LiveMessage> message);

    const std::shared_ptr<ui::Label>& label() const { return label_; }
    const std::shared_ptr<ui::ImageView>& backImageView() const { return backImageView_; }
    const std::shared_ptr<ui::ImageView>& avatarImageView();

    // Places avatar, bubble and label for the row at the cell's width.
    void layoutSubviews() override;

private:
    void showAvatar();

    kits::ImageCache& images_;
    std::shared_ptr<LiveMessage> message_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::ImageView> backImageView_;
    std::shared_ptr<ui::ImageView> avatarImageView_;
    // The address whose picture the avatar waits for; a late picture of another row is dropped.
    std::string awaitedAvatar_;
};

}  // namespace QVSite
