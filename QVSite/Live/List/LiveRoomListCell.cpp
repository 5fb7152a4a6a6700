/*
 * Builds one room card and fills it from a LiveRoom. The constructor makes the subviews through
 * lazy getters and lays them out once; create then adds the long press. After that setRoom is the
 * entry point: it keeps the room and rewrites the picture, title, badges and time text from it, so
 * the same card can be handed one room after another. The two static text helpers hold the
 * formatting rules and touch no view. A long press goes the other way, through pressCell to the
 * delegate, which decides whether anything is deleted.
 */
#include "QVSite/Live/List/LiveRoomListCell.h"

#include <cstdio>

#include "QVSite/Chrome/ColorExtensions.h"
#include "ui/views/Constraints.h"
#include "ui/text/Font.h"
#include "ui/graphics/Image.h"
#include "ui/controls/LongPressGestureRecognizer.h"

namespace QVSite {

namespace {

// The named font may not be found; the system font of the same size then takes its place, so
// callers always get a usable font.
ui::Font cardFont(double size) { return ui::Font::named("PingFangSC-Regular", size).value_or(ui::Font::system(size)); }

ui::Color hexText(const char* text) { return ui::Color::fromHexString(text); }

}  // namespace

LiveRoomListCell::LiveRoomListCell(ui::Rect frame, std::string reuseIdentifier)
    : ui::CollectionViewCell(frame, std::move(reuseIdentifier)) {
    setBackgroundColor(ui::Color::white());
    setupViews();
}

// Cards that should answer a long press must come from here, not from the bare constructor:
// addTarget is given a shared pointer to the card, and none exists while the constructor is still
// running.
std::shared_ptr<LiveRoomListCell> LiveRoomListCell::create(ui::Rect frame, std::string reuseIdentifier) {
    auto card = std::make_shared<LiveRoomListCell>(frame, std::move(reuseIdentifier));
    auto press = std::make_shared<ui::LongPressGestureRecognizer>();
    press->addTarget(card, &LiveRoomListCell::pressCell);
    press->setMinimumPressDuration(0.5);
    card->addGestureRecognizer(press);
    card->setUserInteractionEnabled(true);
    return card;
}

void LiveRoomListCell::setupViews() {
    // Added in this order so that the replay badge lies above the live badge.
    addSubview(avatarImageView());
    addSubview(titleLabel());
    addSubview(livingIconView());
    addSubview(reviewIcon());
    addSubview(timeLabel());

    auto avatar = avatarImageView();
    ui::Constraints::make(avatar, [avatar](ui::ConstraintMaker& make) {
        make.top().equalTo(8.5);
        make.left().equalTo(8.5);
        make.bottom().equalTo(-8.5);
        // The avatar is square, its side set by the card's height. On a 99 point card that is 99 -
        // 8.5 - 8.5 = 82, so the title, 16.5 further right, starts at 8.5 + 82 + 16.5 = 107.
        make.width().equalTo(avatar, ui::LayoutAttribute::Height);
    });
    auto title = titleLabel();
    ui::Constraints::make(title, [avatar](ui::ConstraintMaker& make) {
        make.top().equalTo(20);
        make.left().equalTo(avatar, ui::LayoutAttribute::Right).offset(16.5);
        make.right().equalTo(-16);
    });
    // Both badges get the same place, so setRoom has to hide the one that does not apply. The
    // review button is converted to a View pointer because the braced list needs a single element
    // type.
    for (const std::shared_ptr<ui::View>& badge : {livingIconView(), std::shared_ptr<ui::View>(reviewIcon())}) {
        ui::Constraints::make(badge, [title](ui::ConstraintMaker& make) {
            make.left().equalTo(title, ui::LayoutAttribute::Left);
            make.bottom().equalTo(-16);
            make.size(60, 20);
        });
    }
    ui::Constraints::make(timeLabel(), [](ui::ConstraintMaker& make) {
        make.right().equalTo(-16);
        make.bottom().equalTo(-19.5);
    });
}

// As in the other getters below, the view is built on the first call and the same one is returned
// afterwards. setupViews calls them all from the constructor, so later calls only fetch.
const std::shared_ptr<ui::ImageView>& LiveRoomListCell::avatarImageView() {
    if (!avatarImageView_) {
        avatarImageView_ = ui::ImageView::create();
        avatarImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
        avatarImageView_->layer().borderWidth = 0.5;
        avatarImageView_->layer().borderColor = initWithHex(0xE3F2FF);
    }
    return avatarImageView_;
}

const std::shared_ptr<ui::Label>& LiveRoomListCell::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = ui::Label::create();
        titleLabel_->setFont(cardFont(15));
        titleLabel_->setTextColor(hexText("#333333"));
        titleLabel_->setTextAlignment(ui::TextAlignment::Left);
    }
    return titleLabel_;
}

const std::shared_ptr<ui::View>& LiveRoomListCell::livingIconView() {
    if (!livingIconView_) {
        livingIconView_ = std::make_shared<ui::View>();
        livingIconView_->setBackgroundColor(hexText("#E4F1FF"));
        // Half of the 20 point height that setupViews gives the badge, which makes its ends round.
        // Change the two together.
        livingIconView_->layer().cornerRadius = 10;
        livingIconView_->setClipsToBounds(true);
        auto image = ui::ImageView::create();
        image->setImage(ui::Image::named("living"));
        auto label = ui::Label::create();
        label->setText("直播中");
        label->setFont(cardFont(10));
        label->setTextColor(hexText("#3290FE"));
        livingIconView_->addSubview(image);
        livingIconView_->addSubview(label);
        ui::Constraints::make(image, [](ui::ConstraintMaker& make) {
            make.top().equalTo(6);
            make.left().equalTo(7);
            make.bottom().equalTo(-6);
            make.width().equalTo(12);
        });
        // Inside the 60 point badge the picture covers 7 to 19, and the label runs from 19 + 3 =
        // 22 to 60 - 7 = 53, leaving 31 points for the text.
        ui::Constraints::make(label, [image](ui::ConstraintMaker& make) {
            make.top().equalTo(5);
            make.right().equalTo(-7);
            make.bottom().equalTo(-5);
            make.left().equalTo(image, ui::LayoutAttribute::Right).offset(3);
        });
    }
    return livingIconView_;
}

const std::shared_ptr<ui::Button>& LiveRoomListCell::reviewIcon() {
    if (!reviewIcon_) {
        reviewIcon_ = ui::Button::create();
        reviewIcon_->setTitle("回放", ui::ControlStateNormal);
        reviewIcon_->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
        reviewIcon_->titleLabel()->setFont(cardFont(10));
        reviewIcon_->setBackgroundColor(hexText("#D5D5D5"));
        reviewIcon_->layer().cornerRadius = 10;
        reviewIcon_->setClipsToBounds(true);
        reviewIcon_->setEnabled(false);
        // A badge only: a tap on it goes to the card below.
        reviewIcon_->setUserInteractionEnabled(false);
        // Stays hidden until setRoom is given a room whose status calls for it.
        reviewIcon_->setHidden(true);
    }
    return reviewIcon_;
}

const std::shared_ptr<ui::Label>& LiveRoomListCell::timeLabel() {
    if (!timeLabel_) {
        timeLabel_ = ui::Label::create();
        timeLabel_->setFont(cardFont(10));
        timeLabel_->setTextColor(hexText("#C1C1C1"));
        timeLabel_->setTextAlignment(ui::TextAlignment::Right);
    }
    return timeLabel_;
}

std::string LiveRoomListCell::durationText(std::int64_t d) {
    // Negative durations read as none rather than as negative clock fields.
    if (d < 0) d = 0;
    char text[64];
    // The day is taken off first, so each field stays within two digits and the text fits the
    // buffer easily. For example, 90061 seconds leave 3661 after one day and read 01:01:01, while
    // 3725 reads 01:02:05.
    std::snprintf(text, sizeof text, "时长 %02lld:%02lld:%02lld", static_cast<long long>((d % 86400) / 3600),
                  static_cast<long long>((d % 3600) / 60), static_cast<long long>(d % 60));
    return text;
}

std::string LiveRoomListCell::liveTitle(const LiveRoom& room) {
    if (room.sceneName) return *room.sceneName;
    // A missing host and a host without a name are treated alike: the title is then the bare
    // suffix.
    std::string name = room.host && room.host->name ? *room.host->name : std::string();
    return name + "正在直播";
}

void LiveRoomListCell::setRoom(std::shared_ptr<LiveRoom> room) {
    room_ = std::move(room);
    // A null room is stored, but the views are left as they are, since everything below reads
    // through the pointer.
    if (!room_) return;
    auto avatar = room_->host ? room_->host->avatar : nullptr;
    avatarImageView()->setImage(avatar ? avatar : ui::Image::named("小头像"));
    titleLabel()->setText(liveTitle(*room_));
    // Status 1 shows only the live badge; status 2 shows the replay badge and the time. With
    // another value all of them show, the replay badge on top. Each flag is set on every call
    // because a reused card still carries the flags of its previous room.
    livingIconView()->setHidden(room_->status == 2);
    reviewIcon()->setHidden(room_->status == 1);
    timeLabel()->setHidden(room_->status == 1);
    timeLabel()->setText(durationText(room_->duration.value_or(0)));
    setNeedsLayout();
}

void LiveRoomListCell::pressCell(ui::GestureRecognizer& recognizer) {
    // A held finger reports Began, then Changed and Ended: only the beginning acts.
    if (recognizer.state() != ui::GestureState::Began) return;
    // The delegate may have gone by now, in which case the press does nothing.
    if (auto target = delegate.lock()) target->deleteVideoWithCell(*this);
}

}  // namespace QVSite
