/*
 * Fills one chat row from a LiveMessage and places its avatar, bubble and line. setMessage is the
 * way in: it sets the text and the bubble picture, starts the avatar and forces a layout, in which
 * layoutSubviews reads the message's kind and its ready-made sizes. Cells are reused, so a new
 * message has to replace what the earlier row left, including a picture still on its way.
 */
#include "QVSite/Audience/AudienceMessageCell.h"

#include <algorithm>

#include "QVSite/Live/LiveMessageAttributes.h"
#include "foundation/Url.h"
#include "kits/ImageCache.h"
#include "ui/graphics/Image.h"

namespace QVSite {

namespace {

// The bubbles stretch between a 37-point left cap and a 42-point top cap; the
// single point after each cap is what stretches.
std::shared_ptr<ui::Image> bubble(const std::string& name) {
    // An 80 by 90 image gets caps of 42 top, 47 bottom, 37 left and 42 right, which leaves one
    // point each way. The clamp to 0 keeps a smaller image from getting negative caps.
    auto image = ui::Image::named(name);
    if (!image) return nullptr;
    ui::Size size = image->size();
    constexpr double left = 37, top = 42;
    ui::EdgeInsets caps{top, left, std::max(0.0, size.height - top - 1), std::max(0.0, size.width - left - 1)};
    return image->stretchable(caps);
}

const char* bubbleName(LiveMessageType type) {
    switch (type) {
        case LiveMessageType::myself:
            return "live_msg_send_bg";
        case LiveMessageType::normal:
            return "live_msg_bg";
        case LiveMessageType::praise:
            return "live_msg_praise_bg";
        case LiveMessageType::audienceCome:
        case LiveMessageType::audienceLeave:
        case LiveMessageType::hostLeave:
        case LiveMessageType::notice:
            break;
    }
    // The kinds that break out of the switch share this bubble. With no default case, a compiler
    // that checks enum switches can point out a kind added later.
    return "live_msg_type_bg";
}

}  // namespace

// The avatar view is made here through its getter, so the picture callback in showAvatar can use
// avatarImageView_ directly.
AudienceMessageCell::AudienceMessageCell(kits::ImageCache& images, ui::TableViewCellStyle style,
                                         std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)),
      images_(images),
      label_(ui::Label::create()),
      backImageView_(ui::ImageView::create()) {
    label_->setTextAlignment(ui::TextAlignment::Left);
    label_->setNumberOfLines(0);
    backImageView_->setImage(bubble("live_msg_bg"));
    setBackgroundColor(ui::Color::clear());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // On the cell itself, the label over the bubble.
    addSubview(avatarImageView());
    addSubview(backImageView_);
    addSubview(label_);
}

const std::shared_ptr<ui::ImageView>& AudienceMessageCell::avatarImageView() {
    if (!avatarImageView_) {
        avatarImageView_ = ui::ImageView::create();
        avatarImageView_->layer().cornerRadius = avatarSide / 2;
        avatarImageView_->setClipsToBounds(true);
    }
    return avatarImageView_;
}

void AudienceMessageCell::setMessage(std::shared_ptr<LiveMessage> message) {
    message_ = std::move(message);
    // A null message leaves the old text and pictures on show, and layoutSubviews then stops after
    // the base class's layout.
    if (!message_) return;
    label_->setAttributedText(message_->text);
    backImageView_->setImage(bubble(bubbleName(message_->type)));
    showAvatar();
    setNeedsLayout();
    layoutIfNeeded();
}

void AudienceMessageCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    if (!message_) return;
    const double width = bounds().width();
    const ui::Size bubbleSize = message_->backImageSize;
    const ui::Size labelSize = message_->labelFrame.size;
    const auto& avatar = avatarImageView();
    double bubbleX = margin;
    double labelOffset = 2 * inset;
    // In a cell 375 wide with a bubble 200 wide, an own line has its avatar at x 325, its bubble
    // from 125 to 325 and its label at 137. Another member's bubble starts at 50, right after the
    // avatar, with the label at 74. The avatar's side of the bubble gets the wider label offset
    // for other members.
    switch (message_->type) {
        case LiveMessageType::myself:
            avatar->setHidden(false);
            avatar->setFrame(ui::Rect(width - margin - avatarSide, margin, avatarSide, avatarSide));
            bubbleX = width - margin - avatarSide - bubbleSize.width;
            labelOffset = inset;
            break;
        case LiveMessageType::normal:
            avatar->setHidden(false);
            avatar->setFrame(ui::Rect(margin, margin, avatarSide, avatarSide));
            bubbleX = margin + avatarSide;
            break;
        case LiveMessageType::praise:
        case LiveMessageType::audienceCome:
        case LiveMessageType::audienceLeave:
        case LiveMessageType::hostLeave:
        case LiveMessageType::notice:
            // Notices, and likes drawn like them on a darker bubble so the white line reads.
            avatar->setHidden(true);
            avatar->setFrame(ui::Rect(margin, margin, avatarSide, avatarSide));
            break;
    }
    backImageView_->setFrame(ui::Rect(bubbleX, margin, bubbleSize.width, bubbleSize.height));
    label_->setFrame(
        ui::Rect(backImageView_->frame().minX() + labelOffset, margin + inset, labelSize.width, labelSize.height));
}

void AudienceMessageCell::showAvatar() {
    const auto& avatar = avatarImageView();
    const std::string& address = message_->avatarUrl;
    auto url = foundation::Url::parse(address);
    // Only a web address is fetched; anything else shows the built-in avatar.
    if (address.empty() || address == LiveMessageAttributes::placeholderAvatar || !url || !url->isHttp()) {
        awaitedAvatar_.clear();
        avatar->setImage(ui::Image::named(LiveMessageAttributes::placeholderAvatar));
        return;
    }
    // The old picture goes first, so a reused cell does not show another member's face while it
    // waits. The address is noted before the fetch because the callback compares against it, and
    // the weak pointer lets the cell go while a fetch is running.
    avatar->setImage(nullptr);
    awaitedAvatar_ = address;
    std::weak_ptr<AudienceMessageCell> weak = std::static_pointer_cast<AudienceMessageCell>(shared_from_this());
    images_.fetch(address, [weak, address](std::shared_ptr<ui::Image> picture) {
        auto cell = weak.lock();
        if (cell && cell->awaitedAvatar_ == address) cell->avatarImageView_->setImage(std::move(picture));
    });
}

}  // namespace QVSite
