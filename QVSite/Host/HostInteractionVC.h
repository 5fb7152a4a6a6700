#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QVSite/AppViewController.h"
#include "QVSite/Host/HostInteractionDelegate.h"
#include "QVSite/Host/HostTableView.h"
#include "QVSite/Live/ChatAvailability.h"
#include "QVSite/Live/LiveRoom.h"
#include "QVSite/Live/LiveUser.h"
#include "cloud/MessagingClient.h"
#include "cloud/MessagingClientDelegate.h"
#include "cloud/MessagingConversation.h"
#include "ui/Button.h"

namespace QVSite {

// The chat panel over the host's camera picture: the host signed in to the room's
// conversation, the visitors' messages as lines of a chat list, arrivals and departures
// passed on to the broadcast screen, three round buttons (switch camera, share, close),
// and the end notice sent when the broadcast ends. Its view is transparent.
class HostInteractionVC : public AppViewController, public cloud::MessagingClientDelegate {
public:
    static constexpr double margin = 10;
    static constexpr double switchCameraButtonSide = 40;
    static constexpr double buttonSide = 40;
    static constexpr double listWidth = 225;

    // init(room:user:): the client is made here and opened when the view loads. A host
    // without a name gets the profile's nickname.
    static std::shared_ptr<HostInteractionVC> create(std::shared_ptr<LiveRoom> room, std::shared_ptr<LiveUser> user);
    HostInteractionVC(std::shared_ptr<LiveRoom> room, std::shared_ptr<LiveUser> user);
    std::string className() const override { return "HostInteractionVC"; }

    std::shared_ptr<LiveRoom> room;
    std::shared_ptr<LiveUser> user;  // shared with the broadcast screen
    std::shared_ptr<cloud::MessagingClient> client;
    std::shared_ptr<cloud::MessagingConversation> conversation;  // once found
    std::weak_ptr<HostInteractionDelegate> delegate;
    std::shared_ptr<HostTableView> messageTableView;

    // Made on first use.
    const std::shared_ptr<ui::Button>& switchCameraButton();
    const std::shared_ptr<ui::Button>& closeLiveButton();
    const std::shared_ptr<ui::Button>& shareButton();
    void setShareButton(std::shared_ptr<ui::Button> button) { shareButton_ = std::move(button); }

    void viewDidLoad() override;

    // Sends the end notice, then leaves the conversation and closes the client. Nothing
    // happens without a conversation, and only the first call counts.
    void sendLeaveMessageMethod();

    // The buttons' actions: each only asks the delegate.
    void closeLiveAction();
    void cameraSwitchTapped();
    void shareLive();

    // The messaging client's events.
    void clientPaused(cloud::MessagingClient&) override;
    void clientResuming(cloud::MessagingClient&) override;
    void clientResumed(cloud::MessagingClient&) override;
    void conversationUnavailable(cloud::MessagingConversation& conversation,
                                 const cloud::MessagingError& error) override;
    void didReceiveTypedMessage(cloud::MessagingConversation& conversation,
                                const cloud::MessagingMessage& message) override;
    void membersRemoved(cloud::MessagingConversation& conversation, const std::vector<std::string>& clientIds,
                        const std::string& byClientId) override;
    void clientOffline(cloud::MessagingClient&, const std::optional<cloud::MessagingError>& error) override;

    // One received message as a line, a delegate call or both.
    void dispatchHostMessage(const cloud::MessagingMessage& message);

private:
    void openChatClient();
    // A line of the panel's own about the room's chat.
    void showChatNotice(const std::string& text);
    void joinConversation();
    void buildViews();
    void quitAndClose();
    std::shared_ptr<HostInteractionVC> sharedPanel() {
        return std::static_pointer_cast<HostInteractionVC>(shared_from_this());
    }
    std::shared_ptr<ui::Button> makeRoundButton(const char* imageName, const char* label,
                                                void (HostInteractionVC::*action)());

    std::shared_ptr<ui::Button> switchCameraButton_;
    std::shared_ptr<ui::Button> closeLiveButton_;
    std::shared_ptr<ui::Button> shareButton_;
    bool leaving_ = false;
    ChatAvailability chat_;
};

}  // namespace QVSite
