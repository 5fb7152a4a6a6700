#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QVSite/Site/AppViewController.h"
#include "QVSite/Audience/AudienceTableView.h"
#include "QVSite/Audience/RoomPresenceReports.h"
#include "QVSite/Audience/audienceInteractionDelegate.h"
#include "QVSite/Live/LiveRoom.h"
#include "QVSite/Live/LiveUser.h"
#include "QVSite/Live/RoomChat.h"
#include "cloud/MessagingClient.h"
#include "cloud/MessagingConversation.h"
#include "cloud/MessagingMessage.h"

namespace QVSite {

// The visitor's chat page of the watching screen: a transparent view holding
// the chat list. It signs the visitor in to the messaging service, joins a
// live room's conversation and announces the visitor (or, for a room that is
// not live, shows the texts of its recent history), turns what arrives into
// rows, sends the visitor's texts, and announces the departure when asked.
class AudienceInteractionVC : public AppViewController, public RoomChatDelegate {
public:
    // init(room:user:). The user object is shared with the watching screen;
    // when it has no name yet, the member's profile fills it in.
    static std::shared_ptr<AudienceInteractionVC> create(std::shared_ptr<LiveRoom> room,
                                                         std::shared_ptr<LiveUser> user);
    AudienceInteractionVC(std::shared_ptr<LiveRoom> room, std::shared_ptr<LiveUser> user);
    std::string className() const override { return "AudienceInteractionVC"; }

    const std::shared_ptr<LiveRoom>& room() const { return room_; }
    const std::shared_ptr<LiveUser>& user() const { return user_; }
    const std::shared_ptr<cloud::MessagingClient>& client() const { return chat_->client(); }
    // The room's conversation once it has been found.
    const std::shared_ptr<cloud::MessagingConversation>& conversation() const { return chat_->conversation(); }
    std::shared_ptr<audienceInteractionDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<audienceInteractionDelegate> delegate) { delegate_ = std::move(delegate); }
    // Made on first use; its rows fetch avatars through the environment's image cache.
    const std::shared_ptr<AudienceTableView>& messageTableView();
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

    // The room's chat.
    void roomChatNotice(RoomChat&, const std::string& text) override;
    void roomChatJoined(RoomChat&, bool succeeded) override;
    void roomChatFound(RoomChat&) override;
    void roomChatMessage(RoomChat&, const cloud::MessagingMessage& message) override;
    void roomChatMembersRemoved(RoomChat&, const std::vector<std::string>& clientIds) override;
    void roomChatOffline(RoomChat&) override;

private:
    std::shared_ptr<AudienceInteractionVC> sharedPanel() {
        return std::static_pointer_cast<AudienceInteractionVC>(shared_from_this());
    }
    void loadChatHistory();
    // The visitor's own avatar for the list: the address, or the built-in one.
    std::string ownAvatar() const;

    std::shared_ptr<LiveRoom> room_;
    std::shared_ptr<LiveUser> user_;
    std::shared_ptr<RoomChat> chat_;
    std::shared_ptr<RoomPresenceReports> presenceReports_;
    std::weak_ptr<audienceInteractionDelegate> delegate_;
    std::shared_ptr<AudienceTableView> messageTableView_;
};

}  // namespace QVSite
