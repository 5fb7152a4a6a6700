#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/Live/List/LiveRoomListCellDelegate.h"
#include "QVSite/Live/LiveRoom.h"
#include "ui/controls/Button.h"
#include "ui/views/CollectionViewCell.h"
#include "ui/controls/GestureRecognizer.h"
#include "ui/views/ImageView.h"
#include "ui/views/Label.h"

namespace QVSite {

// One room of the list: the host's avatar, the title, a live or replay badge
// and, once the broadcast has ended, its duration. A long press asks the
// delegate to delete the room.
class LiveRoomListCell : public ui::CollectionViewCell {
public:
    LiveRoomListCell(ui::Rect frame, std::string reuseIdentifier);
    // A card with its long press attached (which needs the card to be owned).
    static std::shared_ptr<LiveRoomListCell> create(ui::Rect frame, std::string reuseIdentifier);
    std::string className() const override { return "LiveRoomListCell"; }

    // Held weakly: the screen owns the list that owns the card.
    std::weak_ptr<LiveRoomListCellDelegate> delegate;

    const std::shared_ptr<LiveRoom>& room() const { return room_; }
    // Shows the room, replacing everything an earlier room showed.
    void setRoom(std::shared_ptr<LiveRoom> room);

    const std::shared_ptr<ui::ImageView>& avatarImageView();
    const std::shared_ptr<ui::Label>& titleLabel();
    const std::shared_ptr<ui::View>& livingIconView();
    const std::shared_ptr<ui::Button>& reviewIcon();
    const std::shared_ptr<ui::Label>& timeLabel();

    // The long press: acts once, when the press begins.
    void pressCell(ui::GestureRecognizer& recognizer);

    // "时长 HH:MM:SS" of a duration in seconds; whole days drop out of the hours.
    static std::string durationText(std::int64_t seconds);
    static std::string liveTitle(const LiveRoom& room);

private:
    void setupViews();

    std::shared_ptr<LiveRoom> room_;
    std::shared_ptr<ui::ImageView> avatarImageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> livingIconView_;
    std::shared_ptr<ui::Button> reviewIcon_;
    std::shared_ptr<ui::Label> timeLabel_;
};

}  // namespace QVSite
