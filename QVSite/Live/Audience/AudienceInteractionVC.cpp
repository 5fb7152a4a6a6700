/*
 * Runs a visitor's chat over one room conversation. viewDidLoad() starts a chain of replies:
 * sign-in, conversation lookup, then join and arrival message for a live room, or a history query
 * for another. Messages received later pass through dealWithMessageWithMessage(), which adds rows
 * to the list and calls the delegate, while sent texts get their row once the send succeeds.
 * signedIn_, departed_ and conversation_ tell late replies and the departure how far the chain
 * got, so the departure can end it from different stages. Replies hold the panel weakly, except
 * those of the departure, which must finish without the screen.
 */
#include "QVSite/Live/Audience/AudienceInteractionVC.h"

#include "QVSite/HUDExtensions.h"
#include "QVSite/Live/Audience/AudienceMessageFormatter.h"
#include "QVSite/Live/LiveMessageAttributes.h"
#include "QVSite/Networking/CommunityURL.h"
#include "QVSite/Networking/UserInfoRequest.h"
#include "QVSite/ViewControllerExtensions.h"
#include "foundation/Console.h"
#include "ui/Constraints.h"

namespace QVSite {

namespace {

// The room status that leads to joining the conversation; any other value leads to its history.
constexpr std::int64_t kLive = 1;
// Upper bound on the messages asked for, not on rows shown: of 100 messages with 60 chat texts, 60
// become rows.
constexpr int kHistoryLimit = 100;
constexpr char kClientTag[] = "Mobile";
constexpr char kSendFailed[] = "发送失败";
// What the page says when the room has no chat for the visitor.
constexpr char kSignInFailed[] = "登录聊天室失败";
// Covers both a lookup that fails and one that succeeds without giving a conversation.
constexpr char kNoConversation[] = "获取聊天室失败";

// Serves results of either kind: callers pass the success text as otherwise, so a reply without an
// error logs that text and one with an error logs its description.
std::string describe(const std::optional<cloud::MessagingError>& error, const char* otherwise) {
    return error ? error->description : std::string(otherwise);
}

// A room without chat says so on its chat page, so that an empty page is never taken for a quiet room.
void addNotice(AudienceTableView& list, const char* text) {
    list.addMessage(AudienceMessageFormatter::systemLine(text), LiveMessageAttributes::placeholderAvatar,
                    LiveMessageType::notice);
}

}  // namespace

// The panel has to be owned by a shared_ptr, because sharedPanel() relies on shared_from_this()
// for the callbacks and the client's delegate.
std::shared_ptr<AudienceInteractionVC> AudienceInteractionVC::create(std::shared_ptr<LiveRoom> room,
                                                                     std::shared_ptr<LiveUser> user) {
    return std::make_shared<AudienceInteractionVC>(std::move(room), std::move(user));
}

// The parameters are moved into room_ and user_ first, so the later initializers read the members.
// This depends on the declaration order in the header: client_ and presenceReports_ must stay
// below room_ and user_.
AudienceInteractionVC::AudienceInteractionVC(std::shared_ptr<LiveRoom> room, std::shared_ptr<LiveUser> user)
    : room_(std::move(room)),
      user_(std::move(user)),
      client_(cloud::MessagingClient::create(user_->ID, kClientTag)),
      presenceReports_(RoomPresenceReports::create(room_->roomID, room_->siteId, user_->ID)),
      messageTableView_(AudienceTableView::create(ui::Rect())) {
    if (user_->name) return;
    // The nickname the messages carry; an empty one counts as known.
    auto request = std::make_shared<UserInfoRequest>(
        net::HttpMethod::GET, userProfileURL(user_->ID), Networking::Request::Headers{}, std::nullopt, std::nullopt,
        [user = user_](const foundation::Json& reply) { user->name = reply["nick"].string(); }, nullptr);
    // The reply captures the shared user rather than the panel, which cannot hand out a shared_ptr
    // to itself during construction. The name is therefore filled in even if the panel is gone by
    // then; messages sent before that go out with the name still unset.
    request->send();
}

void AudienceInteractionVC::viewDidLoad() {
    AppViewController::viewDidLoad();
    // The list already exists from the constructor, so a notice can be added to it even before it
    // is placed in the view.
    openChatClient();
    view()->setBackgroundColor(ui::Color::clear());
    view()->addSubview(messageTableView_);
    ui::Constraints::make(messageTableView_, [](ui::ConstraintMaker& make) {
        make.left().equalToSuperview();
        make.top().equalToSuperview();
        make.right().equalToSuperview();
        make.bottom().equalToSuperview();
    });
}

void AudienceInteractionVC::openChatClient() {
    // The delegate is set before opening, so that events raised during sign-in already reach the
    // panel. It is weak because the panel owns the client, and a strong one would keep both alive.
    client_->setDelegate(std::weak_ptr<cloud::MessagingClientDelegate>(sharedPanel()));
    std::weak_ptr<AudienceInteractionVC> weak = sharedPanel();
    client_->openWithForce([weak](bool succeeded, std::optional<cloud::MessagingError> error) {
        auto self = weak.lock();
        if (!self) return;
        // A failed sign-in ends the chain here: signedIn_ stays false and conversation_ stays
        // null, so later texts are answered with the send failure.
        if (!succeeded) {
            foundation::Console::print(describe(error, kSignInFailed));
            return addNotice(*self->messageTableView_, kSignInFailed);
        }
        // Recorded before the departure check, since sendLeaveMessageMethod() reads it to decide
        // who closes the client. A departure before this reply leaves the closing to this
        // callback; one after it, but before the conversation is found, closes the client itself.
        self->signedIn_ = true;
        // The visitor left while signing in: nothing more to do here.
        if (self->departed_) return self->closeClient();
        self->client_->conversationWithId(
            self->room_->roomID, [weak](std::shared_ptr<cloud::MessagingConversation> conversation,
                                        std::optional<cloud::MessagingError> error) {
                auto self = weak.lock();
                // A departure during the lookup has already closed the client, so the conversation
                // is dropped and conversation_ stays null.
                if (!self || self->departed_) return;
                if (error) {
                    foundation::Console::print("error获取聊天室失败" + error->description);
                    return addNotice(*self->messageTableView_, kNoConversation);
                }
                self->conversationFound(std::move(conversation));
            });
    });
}

// Reached only when the lookup gave no error, though the pointer may still be null. A live room
// without a conversation then gets the notice and a log line but no join, and a room that is not
// live gets the notice alone.
void AudienceInteractionVC::conversationFound(std::shared_ptr<cloud::MessagingConversation> conversation) {
    conversation_ = std::move(conversation);
    if (!conversation_) addNotice(*messageTableView_, kNoConversation);
    if (room_->status == kLive) {
        joinConversation();
    } else if (conversation_) {
        loadChatHistory();
    }
}

void AudienceInteractionVC::joinConversation() {
    if (conversation_) {
        std::weak_ptr<AudienceInteractionVC> weak = sharedPanel();
        // The reply's flag is ignored and the error serves only the log, because a failed join
        // takes the same path as a successful one.
        conversation_->join([weak](bool, std::optional<cloud::MessagingError> error) {
            auto self = weak.lock();
            if (!self) return;
            foundation::Console::print(describe(error, "加入对话成功"));
            // Joined or not, the arrival goes out, unless the visitor has left meanwhile.
            if (self->departed_) return;
            // The report does not wait for the message's reply, so a failed arrival message does
            // not hold it back. The delegate hears of the visitor only when reportArrival() calls
            // back.
            self->sendEnterMessage();
            self->presenceReports_->reportArrival([weak] {
                auto self = weak.lock();
                if (!self) return;
                if (auto delegate = self->delegate()) delegate->addNewMemberToHeaderWithUserId("");
            });
        });
    }
    // Runs right after the join request is issued, not after its reply, and prints an empty id
    // when there is no conversation.
    foundation::Console::print("conversation======" + (conversation_ ? conversation_->conversationId() : ""));
}

// Requires a conversation; conversationFound() checks for one before calling.
void AudienceInteractionVC::loadChatHistory() {
    std::weak_ptr<AudienceInteractionVC> weak = sharedPanel();
    conversation_->queryMessagesWithLimit(kHistoryLimit,
                                          [weak](std::vector<std::shared_ptr<cloud::MessagingMessage>> messages,
                                                 std::optional<cloud::MessagingError> error) {
                                              auto self = weak.lock();
                                              if (!self) return;
                                              // A failed query is only logged: the list gets no
                                              // notice and no rows.
                                              if (error) {
                                                  foundation::Console::print("拉取聊天记录失败" + error->description);
                                                  return;
                                              }
                                              // Only the chat texts of the history are shown.
                                              for (const auto& message : messages) {
                                                  if (!message) continue;
                                                  auto received = LiveMessageAttributes::decode(*message);
                                                  // The filter keeps old events from acting again. A
                                                  // past hostLeave from the host, for instance, would
                                                  // otherwise raise the alert and call terminateLive()
                                                  // while the visitor reads the history.
                                                  if (received && received->code == LiveMessageCode::text)
                                                      self->dealWithMessageWithMessage(*message);
                                              }
                                          });
}

void AudienceInteractionVC::sendEnterMessage() {
    // Copied now, so the welcome row carries the name known at sending time, even if the profile
    // reply changes the user before the send is answered. An unset name becomes empty.
    const std::string name = user_->name.value_or("");
    auto message = LiveMessageAttributes::audienceCome(*user_);
    if (!conversation_) return;
    std::weak_ptr<AudienceInteractionVC> weak = sharedPanel();
    conversation_->sendMessage(message, [weak, name](bool succeeded, std::optional<cloud::MessagingError>) {
        auto self = weak.lock();
        if (!self) return;
        // The row stands for a message that went out; a failure shows a short text in the window
        // and leaves the list as it was.
        if (succeeded) {
            self->messageTableView_->addMessage(AudienceMessageFormatter::welcomeLine(name), self->ownAvatar(),
                                                LiveMessageType::audienceCome);
        } else {
            showTextInWindow(kSendFailed);
        }
    });
}

void AudienceInteractionVC::sendNormalMessageWithText(const std::string& text) {
    // Only a text of length zero is stopped; one made of spaces is sent.
    if (text.empty()) return;
    auto message = LiveMessageAttributes::chatText(text, *user_);
    // Without the room's chat the text cannot go out; the visitor is told, never left guessing.
    if (!conversation_) return showTextInWindow(kSendFailed);
    std::weak_ptr<AudienceInteractionVC> weak = sharedPanel();
    conversation_->sendMessage(message, [weak, text](bool succeeded, std::optional<cloud::MessagingError> error) {
        // Logged before the panel is locked, so the outcome reaches the console even when the
        // panel is gone.
        foundation::Console::print(describe(error, "发送成功"));
        auto self = weak.lock();
        if (!self) return;
        if (succeeded) {
            self->messageTableView_->addMessage(AudienceMessageFormatter::ownLine(text), self->ownAvatar(),
                                                LiveMessageType::myself);
        } else {
            foundation::Console::print(describe(error, ""));
            showTextInWindow(kSendFailed);
        }
    });
}

void AudienceInteractionVC::sendLeaveMessageMethod() {
    // The departure is announced and reported once, however often the screen asks.
    if (departed_) return;
    // Set before any request, so that sign-in, lookup and join replies still on their way see it
    // and start nothing new.
    departed_ = true;
    const std::string name = user_->name.value_or("");
    auto message = LiveMessageAttributes::audienceLeave(*user_);
    if (!conversation_) {
        // Never in the room: nothing to announce or report, only the sign-in to end.
        if (signedIn_) closeClient();
        return;
    }
    // Held strongly, so that the sequence ends even when the screen has let the panel go.
    auto self = sharedPanel();
    // The steps are nested to keep their order: the leave message needs the conversation, so
    // quitting waits for its reply, and closing the client waits for the reply to quitting. A
    // failure at one step does not stop the next, so the platform still gets its departure report.
    conversation_->sendMessage(message, [self, name](bool succeeded, std::optional<cloud::MessagingError>) {
        if (succeeded) {
            self->messageTableView_->addMessage(AudienceMessageFormatter::systemLine(name + "离开了直播间"),
                                                self->ownAvatar(), LiveMessageType::audienceLeave);
        } else {
            showTextInWindow(kSendFailed);
        }
        self->conversation_->quit([self](bool, std::optional<cloud::MessagingError> error) {
            foundation::Console::print(describe(error, "退出对话成功"));
            self->closeClient();
            self->presenceReports_->reportDeparture(
                [](const std::string& message) { foundation::Console::print(message); });
        });
    });
}

void AudienceInteractionVC::closeClient() {
    // The callback captures nothing, so closing does not extend the panel's life.
    client_->close([](bool succeeded, std::optional<cloud::MessagingError> error) {
        if (!succeeded) foundation::Console::print(describe(error, "") + " 退出聊天服务失败");
    });
}

// Handles live messages and the texts picked from the history alike. A message that does not
// decode is dropped without a row.
void AudienceInteractionVC::dealWithMessageWithMessage(const cloud::MessagingMessage& message) {
    auto received = LiveMessageAttributes::decode(message);
    if (!received) return;
    // Locked once for the whole call, so the delegate stays alive throughout; without one, the
    // rows are still added.
    auto delegate = this->delegate();
    const std::string& name = received->nickname;
    const std::string& avatar = received->avatar;
    switch (received->code) {
        case LiveMessageCode::text:
            messageTableView_->addMessage(AudienceMessageFormatter::normalLine(name, received->text), avatar,
                                          LiveMessageType::normal);
            break;
        case LiveMessageCode::praise:
            messageTableView_->addMessage(AudienceMessageFormatter::praiseLine(name, received->imageName), avatar,
                                          LiveMessageType::praise);
            break;
        case LiveMessageCode::audienceCome:
            if (delegate && !received->senderId.empty()) delegate->addNewMemberToHeaderWithUserId("");
            messageTableView_->addMessage(AudienceMessageFormatter::normalLine(name, "进入了直播间 "), avatar,
                                          LiveMessageType::audienceCome);
            break;
        case LiveMessageCode::audienceLeave:
            if (delegate) delegate->removeMemberFromHeaderWithUserId("");
            messageTableView_->addMessage(AudienceMessageFormatter::normalLine(name, "离开了直播间 "), avatar,
                                          LiveMessageType::audienceLeave);
            break;
        // The empty sender is refused separately, because it would equal a host whose ID is empty.
        // A room without a host drops the message as well, before the row, the alert and
        // terminateLive().
        case LiveMessageCode::hostLeave:
            // Only the room's host can end its broadcast; anyone else's claim is dropped.
            if (!room_->host || received->senderId.empty() || received->senderId != room_->host->ID) return;
            messageTableView_->addMessage(AudienceMessageFormatter::systemLine("主播结束了直播"), avatar,
                                          LiveMessageType::hostLeave);
            popAlertWithTitle(shared_from_this(), "", "直播已结束");
            if (delegate) delegate->terminateLive();
            break;
    }
}

// While the chat is gone the page says so, so that a quiet page is never taken for a quiet room.
void AudienceInteractionVC::clientPaused(cloud::MessagingClient&) {
    foundation::Console::print("弹幕连接断开");
    if (chat_.lose()) addNotice(*messageTableView_, ChatAvailability::unavailableNotice);
}

void AudienceInteractionVC::clientResuming(cloud::MessagingClient&) { foundation::Console::print("弹幕重新连接中..."); }

// A resume without an earlier loss, such as one while chat_ is still available, adds no row.
void AudienceInteractionVC::clientResumed(cloud::MessagingClient&) {
    foundation::Console::print("弹幕连接成功");
    if (chat_.regain()) addNotice(*messageTableView_, ChatAvailability::backNotice);
}

// Shares chat_ with clientPaused(), so a lost connection followed by a refused conversation gives
// one notice, and the next clientResumed() takes it back.
void AudienceInteractionVC::conversationUnavailable(cloud::MessagingConversation& conversation,
                                                    const cloud::MessagingError& error) {
    if (!isRoomConversation(conversation)) return;
    foundation::Console::print("弹幕不可用 " + error.description);
    if (chat_.lose()) addNotice(*messageTableView_, ChatAvailability::unavailableNotice);
}

// Compares ids rather than the stored pointer, so it also works while conversation_ is still null.
bool AudienceInteractionVC::isRoomConversation(const cloud::MessagingConversation& conversation) const {
    return conversation.conversationId() == room_->roomID;
}

void AudienceInteractionVC::didReceiveTypedMessage(cloud::MessagingConversation& conversation,
                                                   const cloud::MessagingMessage& message) {
    if (!isRoomConversation(conversation)) return;
    dealWithMessageWithMessage(message);
}

// Only ids arrive here, with no nickname or avatar, so each row shows the id and the placeholder
// picture.
void AudienceInteractionVC::membersRemoved(cloud::MessagingConversation& conversation,
                                           const std::vector<std::string>& clientIds, const std::string&) {
    if (!isRoomConversation(conversation)) return;
    for (const auto& id : clientIds) {
        messageTableView_->addMessage(AudienceMessageFormatter::kickedLine(id),
                                      LiveMessageAttributes::placeholderAvatar, LiveMessageType::audienceLeave);
    }
}

// Unlike a pause, this ends the watching through the delegate and leaves chat_ untouched.
void AudienceInteractionVC::clientOffline(cloud::MessagingClient&, const std::optional<cloud::MessagingError>&) {
    showTextInWindow("当前账号在别处登录");
    if (auto delegate = this->delegate()) delegate->terminateLive();
}

std::string AudienceInteractionVC::ownAvatar() const {
    return user_->avatarURL ? user_->avatarURL->absoluteString()
                            : std::string(LiveMessageAttributes::placeholderAvatar);
}

}  // namespace QVSite
