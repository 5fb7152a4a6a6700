#pragma once

namespace QVSite {

class LiveRoomListCell;

// Answers a long press on a room card.
class LiveRoomListCellDelegate {
public:
    virtual ~LiveRoomListCellDelegate() = default;
    virtual void deleteVideoWithCell(LiveRoomListCell& cell) = 0;
};

}  // namespace QVSite
