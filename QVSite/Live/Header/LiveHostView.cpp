/*
 * Builds the host's pill and redraws it from a LiveUser shared with the room. create makes the
 * object, then build lays out avatar, name and count, and reloadData copies the host's present
 * picture and name into them. The pill does not watch the host: whoever changes the LiveUser must
 * call reloadData afterwards. The count label is not part of that and is written directly by the
 * header.
 */
#include "QVSite/Live/Header/LiveHostView.h"

#include "QVSite/Chrome/ColorExtensions.h"
#include "QVSite/Live/LiveUser.h"
#include "ui/views/Constraints.h"
#include "ui/text/Font.h"
#include "ui/graphics/Image.h"

namespace QVSite {

namespace {

// Half of the 30-point height, so 15, which turns the pill's short sides into half circles.
constexpr double kCornerRadius = LiveHostView::height / 2;

void giveShadow(ui::Label& label) {
    label.setTextColor(ui::Color::white());
    label.setShadowColor(ui::Color::black().withAlpha(0.5));
    label.setShadowOffset({0, 1});
}

}  // namespace

std::shared_ptr<LiveHostView> LiveHostView::create(std::shared_ptr<LiveUser> host) {
    auto view = std::make_shared<LiveHostView>(std::move(host));
    // build calls shared_from_this, which works only once a shared_ptr owns the view, so it cannot
    // move into the constructor.
    view->build();
    view->reloadData();
    return view;
}

LiveHostView::LiveHostView(std::shared_ptr<LiveUser> host) : ui::View(ui::Rect()), host_(std::move(host)) {}

const std::shared_ptr<ui::ImageView>& LiveHostView::avatarImageView() {
    // Styling happens only when the stored pointer is null. A view handed in through
    // setAvatarImageView is returned as it is, without the radius, clipping or border;
    // setCountLabel works the same way for countLabel.
    if (!avatarImageView_) {
        avatarImageView_ = ui::ImageView::create();
        avatarImageView_->layer().cornerRadius = kCornerRadius;
        avatarImageView_->setClipsToBounds(true);
        avatarImageView_->layer().borderColor = ui::Color::white();
        avatarImageView_->layer().borderWidth = 1;
    }
    return avatarImageView_;
}

const std::shared_ptr<ui::Label>& LiveHostView::nameLabel() {
    if (!nameLabel_) {
        nameLabel_ = ui::Label::create();
        nameLabel_->setFont(ui::Font::system(12));
        giveShadow(*nameLabel_);
    }
    return nameLabel_;
}

const std::shared_ptr<ui::Label>& LiveHostView::countLabel() {
    if (!countLabel_) {
        countLabel_ = ui::Label::create();
        countLabel_->setFont(ui::Font::system(10));
        giveShadow(*countLabel_);
        // Stands until the header's handleMemberList writes the first count.
        countLabel_->setText("观看人数0人");
    }
    return countLabel_;
}

void LiveHostView::build() {
    setBackgroundColor(initWithHex(0x1F1F1F, 0.2));
    layer().cornerRadius = kCornerRadius;
    setClipsToBounds(true);
    ui::Constraints::make(shared_from_this(), [](ui::ConstraintMaker& make) {
        make.width().equalTo(width);
        make.height().equalTo(height);
    });

    auto avatar = avatarImageView();
    addSubview(avatar);
    ui::Constraints::make(avatar, [avatar](ui::ConstraintMaker& make) {
        make.top().equalToSuperview();
        make.left().equalToSuperview();
        // The width follows the pill's height and the height follows that width, giving a 30 x 30
        // square; with the 15-point radius and clipping it becomes a circle.
        make.width().equalToSuperview(ui::LayoutAttribute::Height);
        make.height().equalTo(avatar, ui::LayoutAttribute::Width);
    });

    auto name = nameLabel();
    addSubview(name);
    ui::Constraints::make(name, [avatar](ui::ConstraintMaker& make) {
        make.top().equalToSuperview().offset(2);
        make.left().equalTo(avatar, ui::LayoutAttribute::Right).offset(7);
        // Stops the name 13 points short of the right edge, clear of the rounded end. It starts at
        // 30 + 7 = 37, so 135 - 37 - 13 = 85 points remain for it.
        make.right().equalToSuperview().offset(-kCornerRadius + 2);
    });

    auto count = countLabel();
    addSubview(count);
    ui::Constraints::make(count, [name](ui::ConstraintMaker& make) {
        make.left().equalTo(name, ui::LayoutAttribute::Left);
        make.bottom().equalToSuperview().offset(-2);
    });
}

void LiveHostView::reloadData() {
    // Picture and name fall back separately, and a null host is allowed. Only an unset name gives
    // the default; a name that is set but empty is shown empty.
    avatarImageView()->setImage(host_ && host_->avatar ? host_->avatar : ui::Image::named("小头像"));
    nameLabel()->setText(host_ && host_->name ? *host_->name : "主播");
}

}  // namespace QVSite
