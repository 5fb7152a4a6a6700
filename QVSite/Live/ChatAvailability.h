#pragma once

namespace QVSite {

// Whether the room's chat works for a panel right now. A lost connection, or a
// conversation the service would not take the client back into, makes it unavailable
// until the messaging client reports that everything is back. Each change counts once,
// so a panel says so once however often the client tries again meanwhile.
class ChatAvailability {
public:
    // What the panels show when the chat goes and when it comes back.
    static constexpr char unavailableNotice[] = "弹幕暂不可用，正在重新连接…";
    static constexpr char backNotice[] = "弹幕已恢复";

    // True when this makes an available chat unavailable.
    bool lose();
    // True when this brings an unavailable chat back.
    bool regain();
    bool available() const { return available_; }

private:
    bool available_ = true;
};

}  // namespace QVSite
