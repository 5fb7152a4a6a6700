#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QVSite/AppViewController.h"
#include "QVSite/Live/Audience/AudienceTableView.h"
#include "QVSite/Live/Audience/RoomPresenceReports.h"
#include "QVSite/Live/Audience/audienceInteractionDelegate.h"
#include "QVSite/Live/ChatAvailability.h"
#include "QVSite/Live/LiveRoom.h"
#include "QVSite/Live/LiveUser.h"
#include "cloud/MessagingClient.h"
#include "cloud/MessagingClientDelegate.h"
#include "cloud/MessagingConversation.h"
#include "cloud/MessagingMessage.h"

namespace QVSite {

// The visitor's chat page of the watching screen: a transparent view holding
// the chat list. It signs the visitor in to the messaging service, joins a
// live room's conversation and announces the visitor (or, for a room that is
// not live, shows the texts of its recent history), turns what arrives into
// rows, sends the visitor's texts, and announces the departure when asked.
class AudienceInteractionVC : public AppViewController, public cloud::MessagingClientDelegate {
public:
    // init(room:user:). The user object is shared with the watching screen;
    // when it has no name yet, the member's profile fills it in.
    static std::shared_ptr<AudienceInteractionVC> create(std::shared_ptr<LiveRoom> room,
                                                         std::shared_ptr<LiveUser> user);
    AudienceInteractionVC(std::shared_ptr<LiveRoom> room, std::shared_ptr<LiveUser> user);
    std::string className() const override { return "AudienceInteractionVC"; }

    const std::shared_ptr<LiveRoom>& room() const { return room_; }
    const std::shared_ptr<LiveUser>& user() const { return user_; }
    const std::shared_ptr<cloud::MessagingClient>& client() const { return client_; }
    // The room's conversation once it has been found.
    const std::shared_ptr<cloud::MessagingConversation>& conversation() const { return conversation_; }
    std::shared_ptr<audienceInteractionDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<audienceInteractionDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<AudienceTableView>& messageTableView() const { return messageTableView_; }
    // The visit's arrival and departure reports to the platform, kept in order; the
    // watching screen sends its own departure report through them too.
    const std::shared_ptr<RoomPresenceReports>& presenceReports() const { return presenceReports_; }

    // Signs in (which starts the room's chat) and puts the list in place.
    void viewDidLoad() override;

    // Sends the visitor's text; an empty text sends nothing.
    void sendNormalMessageWithText(const std::string& text);
    // Announces the visitor's arrival.
    void sendEnterMessage();
    // Announces the departure, leaves the conversation, signs out and tells
    // the platform. Once per visit: later calls do nothing.
    void sendLeaveMessageMethod();
    // Turns a received message into its row and tells the delegate what it means.
    void dealWithMessageWithMessage(const cloud::MessagingMessage& message);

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

private:
    std::shared_ptr<AudienceInteractionVC> sharedPanel() {
        return std::static_pointer_cast<AudienceInteractionVC>(shared_from_this());
    }
    void openChatClient();
    void conversationFound(std::shared_ptr<cloud::MessagingConversation> conversation);
    void joinConversation();
    void loadChatHistory();
    void closeClient();
    // The visitor's own avatar for the list: the address, or the built-in one.
    std::string ownAvatar() const;
    bool isRoomConversation(const cloud::MessagingConversation& conversation) const;

    std::shared_ptr<LiveRoom> room_;
    std::shared_ptr<LiveUser> user_;
    std::shared_ptr<cloud::MessagingClient> client_;
    std::shared_ptr<RoomPresenceReports> presenceReports_;
    std::shared_ptr<cloud::MessagingConversation> conversation_;
    std::weak_ptr<audienceInteractionDelegate> delegate_;
    std::shared_ptr<AudienceTableView> messageTableView_;
    bool signedIn_ = false;
    // Set by the first departure; replies that come later start nothing new.
    bool departed_ = false;
    ChatAvailability chat_;
};

}  // namespace QVSite
