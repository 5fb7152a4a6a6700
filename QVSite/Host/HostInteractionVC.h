#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QVSite/Site/AppViewController.h"
#include "QVSite/Host/HostInteractionDelegate.h"
#include "QVSite/Host/HostTableView.h"
#include "QVSite/Live/LiveRoom.h"
#include "QVSite/Live/LiveUser.h"
#include "QVSite/Live/RoomChat.h"
#include "cloud/MessagingConversation.h"
#include "cloud/MessagingMessage.h"
#include "ui/controls/Button.h"

namespace QVSite {

// The chat panel over the host's camera picture: the host signed in to the room's
// conversation, the visitors' messages as lines of a chat list, arrivals and departures
// passed on to the broadcast screen, three round buttons (switch camera, share, close),
// and the end notice sent when the broadcast ends. Its view is transparent.
class HostInteractionVC : public AppViewController, public RoomChatDelegate {
public:
    static constexpr double margin = 10;
    static constexpr double switchCameraButtonSide = 40;
    static constexpr double buttonSide = 40;
    static constexpr double listWidth = 225;

    // init(room:user:): the room's chat is made here and opened when the view loads. A host
    // without a name gets the profile's nickname.
    static std::shared_ptr<HostInteractionVC> create(std::shared_ptr<LiveRoom> room, std::shared_ptr<LiveUser> user);
    HostInteractionVC(std::shared_ptr<LiveRoom> room, std::shared_ptr<LiveUser> user);
    std::string className() const override { return "HostInteractionVC"; }

    std::shared_ptr<LiveRoom> room;
    std::shared_ptr<LiveUser> user;  // shared with the broadcast screen
    std::weak_ptr<HostInteractionDelegate> delegate;
    std::shared_ptr<HostTableView> messageTableView;
    // The room's conversation once it has been found.
    const std::shared_ptr<cloud::MessagingConversation>& conversation() const { return chat_->conversation(); }

    // Made on first use.
    const std::shared_ptr<ui::Button>& switchCameraButton();
    const std::shared_ptr<ui::Button>& closeLiveButton();
    const std::shared_ptr<ui::Button>& shareButton();
    void setShareButton(std::shared_ptr<ui::Button> button) { shareButton_ = std::move(button); }

    void viewDidLoad() override;

    // Sends the end notice, then leaves the conversation and closes the client. Only the
    // first call counts; without a conversation (the sign-in or the lookup still under way,
    // or a room without chat) it only ends the sign-in, and the room is never joined.
    void sendLeaveMessageMethod();

    // The buttons' actions: each only asks the delegate.
    void closeLiveAction();
    void cameraSwitchTapped();
    void shareLive();

    // The room's chat.
    void roomChatNotice(RoomChat&, const std::string& text) override;
    void roomChatMessage(RoomChat&, const cloud::MessagingMessage& message) override;
    void roomChatMembersRemoved(RoomChat&, const std::vector<std::string>& clientIds) override;
    void roomChatOffline(RoomChat&) override;

    // One received message as a line, a delegate call or both.
    void dispatchHostMessage(const cloud::MessagingMessage& message);

private:
    void buildViews();
    std::shared_ptr<HostInteractionVC> sharedPanel() {
        return std::static_pointer_cast<HostInteractionVC>(shared_from_this());
    }
    std::shared_ptr<ui::Button> makeRoundButton(const char* imageName, const char* label,
                                                void (HostInteractionVC::*action)());

    std::shared_ptr<ui::Button> switchCameraButton_;
    std::shared_ptr<ui::Button> closeLiveButton_;
    std::shared_ptr<ui::Button> shareButton_;
    std::shared_ptr<RoomChat> chat_;
};

}  // namespace QVSite
