/*
 * Runs a member's chat in one room as a chain of asynchronous steps: sign in, look up the
 * conversation by the room's id, then join it or just report it. Client events are filtered to
 * that conversation where they name one, and passed to the weakly held panel. `left_` is checked
 * as replies arrive, so the chain stops after `leave`. `signedIn_` and `conversation_` record how
 * far it got, which decides what `leave` has to undo. Set the delegate before `open` so that no
 * outcome is missed.
 */
#include "QVSite/Live/RoomChat.h"

#include "foundation/Console.h"

namespace QVSite {

namespace {

constexpr char kClientTag[] = "Mobile";
// What the list says when the room has no chat for the member.
constexpr char kSignInFailed[] = "登录聊天室失败";
constexpr char kNoConversation[] = "获取聊天室失败";

std::string describe(const std::optional<cloud::MessagingError>& error, const std::string& otherwise) {
    return error ? error->description : otherwise;
}

}  // namespace

// The chat must be owned by a shared pointer, because `open`, `join` and `leave` call
// `shared_from_this`.
std::shared_ptr<RoomChat> RoomChat::create(std::shared_ptr<LiveRoom> room, const std::string& memberId) {
    return std::make_shared<RoomChat>(std::move(room), memberId);
}

RoomChat::RoomChat(std::shared_ptr<LiveRoom> room, const std::string& memberId)
    : room_(std::move(room)), client_(cloud::MessagingClient::create(memberId, kClientTag)) {}

void RoomChat::notice(const std::string& text) {
    if (auto delegate = delegate_.lock()) delegate->roomChatNotice(*this, text);
}

void RoomChat::open(Mode mode) {
    // Done here rather than in the constructor, where `shared_from_this` has no owner to share
    // yet.
    client_->setDelegate(std::weak_ptr<cloud::MessagingClientDelegate>(shared_from_this()));
    // The replies hold the chat weakly, so a pending sign-in or lookup does not keep it alive; a
    // reply that finds it gone does nothing.
    std::weak_ptr<RoomChat> weak = shared_from_this();
    client_->openWithForce([weak, mode](bool succeeded, std::optional<cloud::MessagingError> error) {
        auto self = weak.lock();
        if (!self) return;
        if (!succeeded) {
            foundation::Console::print(describe(error, kSignInFailed));
            return self->notice(kSignInFailed);
        }
        // Set before the check of `left_`: a `leave` made during sign-in saw it false and closed
        // nothing, so the sign-in is ended just below.
        self->signedIn_ = true;
        // Left while signing in: nothing more to do here.
        if (self->left_) return self->close();
        self->client_->conversationWithId(
            self->room_->roomID, [weak, mode](std::shared_ptr<cloud::MessagingConversation> conversation,
                                              std::optional<cloud::MessagingError> error) {
                auto self = weak.lock();
                // A `leave` during the lookup has already closed the client, so a conversation
                // found now is dropped.
                if (!self || self->left_) return;
                if (error) {
                    foundation::Console::print("error获取聊天室失败" + error->description);
                    // The member stays signed in after a failed lookup; `leave` then finds no
                    // conversation and just closes the client.
                    return self->notice(kNoConversation);
                }
                self->conversationFound(std::move(conversation), mode);
            });
    });
}

// A lookup can succeed and still bring no conversation, which is told to the panel like a failed
// one. `conversation_` is set before the panel hears anything, so it can use `conversation()` from
// its callback.
void RoomChat::conversationFound(std::shared_ptr<cloud::MessagingConversation> conversation, Mode mode) {
    conversation_ = std::move(conversation);
    if (!conversation_) return notice(kNoConversation);
    if (mode == Mode::read) {
        if (auto delegate = delegate_.lock()) delegate->roomChatFound(*this);
        return;
    }
    join();
    foundation::Console::print("conversation======" + conversation_->conversationId());
}

// The result is logged even if the member has left, but the panel hears it only while the chat is
// alive and not left. A failed join is reported as false and keeps `conversation_`.
void RoomChat::join() {
    std::weak_ptr<RoomChat> weak = shared_from_this();
    conversation_->join([weak](bool succeeded, std::optional<cloud::MessagingError> error) {
        foundation::Console::print(succeeded ? std::string("加入对话成功") : describe(error, "加入对话失败"));
        auto self = weak.lock();
        // Whatever follows the join is not for a member who has left meanwhile.
        if (!self || self->left_) return;
        if (auto delegate = self->delegate_.lock()) delegate->roomChatJoined(*self, succeeded);
    });
}

void RoomChat::leave(std::shared_ptr<cloud::MessagingMessage> farewell, std::function<void(bool sent)> sent,
                     std::function<void()> left) {
    if (left_) return;
    // Set before anything is sent, so a second call, even from within a callback, returns at once.
    left_ = true;
    if (!conversation_) {
        // Never in the room: nothing to announce or leave, only the sign-in to end (now, or once it is done).
        if (signedIn_) close();
        return;
    }
    // Held strongly, so that the sequence ends even when the panel has let the chat go.
    auto self = shared_from_this();
    // Each step starts from the reply to the one before, so the farewell is answered before the
    // member quits. A failed send does not stop the sequence. The lambda is mutable so that `left`
    // can be moved on into the next one.
    conversation_->sendMessage(farewell, [self, sent = std::move(sent), left = std::move(left)](
                                             bool succeeded, std::optional<cloud::MessagingError>) mutable {
        if (sent) sent(succeeded);
        self->conversation_->quit(
            [self, left = std::move(left)](bool succeeded, std::optional<cloud::MessagingError> error) {
                foundation::Console::print(succeeded ? std::string("退出对话成功") : describe(error, "退出对话失败"));
                // Closing is asked for whether or not quitting succeeded, and `left` runs without
                // regard to the result of the close.
                self->close();
                if (left) left();
            });
    });
}

void RoomChat::close() {
    client_->close([](bool succeeded, std::optional<cloud::MessagingError> error) {
        if (!succeeded) foundation::Console::print("退出聊天服务失败 " + describe(error, ""));
    });
}

// Compares ids rather than pointers, so it also works before `conversation_` is set.
bool RoomChat::isRoomConversation(const cloud::MessagingConversation& conversation) const {
    return conversation.conversationId() == room_->roomID;
}

// While the chat is gone the list says so, so that a quiet list is never taken for a quiet room.
void RoomChat::clientPaused(cloud::MessagingClient&) {
    foundation::Console::print("弹幕连接断开");
    // The notice depends on what `lose` returns; `conversationUnavailable` shares the same
    // `availability_`, so both events feed one state.
    if (availability_.lose()) notice(ChatAvailability::unavailableNotice);
}

void RoomChat::clientResuming(cloud::MessagingClient&) { foundation::Console::print("弹幕重新连接中..."); }

void RoomChat::clientResumed(cloud::MessagingClient&) {
    foundation::Console::print("弹幕连接成功");
    if (availability_.regain()) notice(ChatAvailability::backNotice);
}

// Ignores other conversations before touching `availability_`, so trouble elsewhere does not mark
// this room's chat as lost.
void RoomChat::conversationUnavailable(cloud::MessagingConversation& conversation, const cloud::MessagingError& error) {
    if (!isRoomConversation(conversation)) return;
    foundation::Console::print("弹幕不可用 " + error.description);
    if (availability_.lose()) notice(ChatAvailability::unavailableNotice);
}

void RoomChat::didReceiveTypedMessage(cloud::MessagingConversation& conversation,
                                      const cloud::MessagingMessage& message) {
    // Only the room's own conversation speaks to the panel.
    if (!isRoomConversation(conversation)) return;
    // The message is handed on undecoded; making sense of its attributes is left to the panel.
    if (auto delegate = delegate_.lock()) delegate->roomChatMessage(*this, message);
}

void RoomChat::membersRemoved(cloud::MessagingConversation& conversation, const std::vector<std::string>& clientIds,
                              const std::string&) {
    if (!isRoomConversation(conversation)) return;
    if (auto delegate = delegate_.lock()) delegate->roomChatMembersRemoved(*this, clientIds);
}

// Only tells the panel: `signedIn_` and `left_` stay as they were, so `leave` still runs its usual
// course afterwards.
void RoomChat::clientOffline(cloud::MessagingClient&, const std::optional<cloud::MessagingError>&) {
    if (auto delegate = delegate_.lock()) delegate->roomChatOffline(*this);
}

}  // namespace QVSite
