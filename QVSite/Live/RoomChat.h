#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QVSite/Live/ChatAvailability.h"
#include "QVSite/Live/LiveRoom.h"
#include "cloud/MessagingClient.h"
#include "cloud/MessagingClientDelegate.h"
#include "cloud/MessagingConversation.h"
#include "cloud/MessagingMessage.h"

namespace QVSite {

class RoomChat;

// What a chat panel hears from its room's chat, on the main queue.
class RoomChatDelegate {
public:
    virtual ~RoomChatDelegate() = default;
    // A line of the chat's own for the list: the sign-in or the lookup failed, the chat went or came back.
    virtual void roomChatNotice(RoomChat& chat, const std::string& text) = 0;
    // The room's conversation was found and a join was asked for, which ended so. Not after leaving.
    virtual void roomChatJoined(RoomChat&, bool) {}
    // The room's conversation was found in a chat that only reads (nothing was joined). Not after leaving.
    virtual void roomChatFound(RoomChat&) {}
    // A typed message of the room's conversation.
    virtual void roomChatMessage(RoomChat& chat, const cloud::MessagingMessage& message) = 0;
    virtual void roomChatMembersRemoved(RoomChat& chat, const std::vector<std::string>& clientIds) = 0;
    // The member signed in elsewhere, which ends this sign-in.
    virtual void roomChatOffline(RoomChat& chat) = 0;
};

// A member's chat in a live room, for the host's and the visitor's panels: signs the member
// in (taking over an earlier sign-in), finds the room's conversation and joins it, tells
// the panel what the room says and when the chat goes and comes back, and leaves. Leaving
// while the sign-in or the lookup is under way joins nothing afterwards: the sign-in is
// ended as soon as it is done. The panel is held weakly; nothing reaches a panel that has gone.
class RoomChat : public cloud::MessagingClientDelegate, public std::enable_shared_from_this<RoomChat> {
public:
    // How the chat takes part in the room: joined, or (for a room that is not live) only found, to read its history.
    enum class Mode { join, read };

    static std::shared_ptr<RoomChat> create(std::shared_ptr<LiveRoom> room, const std::string& memberId);
    RoomChat(std::shared_ptr<LiveRoom> room, const std::string& memberId);

    const std::shared_ptr<cloud::MessagingClient>& client() const { return client_; }
    // The room's conversation once it has been found.
    const std::shared_ptr<cloud::MessagingConversation>& conversation() const { return conversation_; }
    void setDelegate(std::weak_ptr<RoomChatDelegate> delegate) { delegate_ = std::move(delegate); }
    // Whether the sign-in has gone through.
    bool isSignedIn() const { return signedIn_; }
    // Whether leave has been called.
    bool hasLeft() const { return left_; }

    // Signs in and finds the room's conversation; in join mode joins it too.
    void open(Mode mode);
    // Leaves once (later calls do nothing): sends the farewell, leaves the conversation, signs
    // out, and then calls left. `sent` hears whether the farewell went out. Without a
    // conversation there is nothing to say or leave, only the sign-in to end; neither is called.
    void leave(std::shared_ptr<cloud::MessagingMessage> farewell, std::function<void(bool sent)> sent,
               std::function<void()> left);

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
    void conversationFound(std::shared_ptr<cloud::MessagingConversation> conversation, Mode mode);
    void join();
    void close();
    void notice(const std::string& text);
    bool isRoomConversation(const cloud::MessagingConversation& conversation) const;

    std::shared_ptr<LiveRoom> room_;  // its conversation is the one named by the room's id
    std::shared_ptr<cloud::MessagingClient> client_;
    std::shared_ptr<cloud::MessagingConversation> conversation_;
    std::weak_ptr<RoomChatDelegate> delegate_;
    bool signedIn_ = false;
    // Set by the first leave; replies that come later start nothing new.
    bool left_ = false;
    ChatAvailability availability_;
};

}  // namespace QVSite
