/*
 * Runs the chat page a visitor sees in a live room. RoomChat's callbacks drive it: joining sends
 * the arrival, finding the room loads the history, and each received message passes through
 * dealWithMessageWithMessage to become a table row. The visitor's own messages get their row only
 * once sending has succeeded. Most callbacks hold the panel weakly and do nothing once it is gone;
 * the departure holds it strongly. Arrivals, departures and the end of the broadcast are passed on
 * to the delegate, which may be absent.
 */
#include "QVSite/Audience/AudienceInteractionVC.h"

#include "QVSite/Chrome/HUDExtensions.h"
#include "QVSite/Audience/AudienceMessageFormatter.h"
#include "QVSite/Live/LiveMessageAttributes.h"
#include "QVSite/Networking/CommunityURL.h"
#include "QVSite/Networking/UserInfoRequest.h"
#include "QVSite/Chrome/ViewControllerExtensions.h"
#include "foundation/Console.h"
#include "ui/views/Constraints.h"

namespace QVSite {

namespace {

// The room status that makes viewDidLoad join the chat; with any other value the room is only
// read.
constexpr std::int64_t kLive = 1;
constexpr int kHistoryLimit = 100;
constexpr char kSendFailed[] = "发送失败";

// An error's own description wins; the second text serves when there is none. A successful send
// therefore logs "发送成功", a failed one the reason.
std::string describe(const std::optional<cloud::MessagingError>& error, const char* otherwise) {
    return error ? error->description : std::string(otherwise);
}

}  // namespace

std::shared_ptr<AudienceInteractionVC> AudienceInteractionVC::create(std::shared_ptr<LiveRoom> room,
                                                                     std::shared_ptr<LiveUser> user) {
    return std::make_shared<AudienceInteractionVC>(std::move(room), std::move(user));
}

// Room and user must not be null. chat_ and presenceReports_ are built from the members, since the
// parameters have been moved from by then. Members are initialized in the order the header
// declares them, so room_ and user_ must stay declared ahead of these two.
AudienceInteractionVC::AudienceInteractionVC(std::shared_ptr<LiveRoom> room, std::shared_ptr<LiveUser> user)
    : room_(std::move(room)),
      user_(std::move(user)),
      chat_(RoomChat::create(room_, user_->ID)),
      presenceReports_(RoomPresenceReports::create(room_->roomID, room_->siteId, user_->ID)) {
    if (user_->name) return;
    // The nickname the messages carry; an empty one counts as known.
    auto request = std::make_shared<UserInfoRequest>(
        net::HttpMethod::GET, userProfileURL(user_->ID), Networking::Request::Headers{}, std::nullopt, std::nullopt,
        [user = user_](const foundation::Json& reply) { user->name = reply["nick"].string(); }, nullptr);
    // The reply handler holds the user, not this panel, so the name is filled in even if the panel
    // has gone. Until then the name is unset, and the panel's own lines use an empty one.
    request->send();
}

// The table is made on first use and reads environment(), which must be set before the first call.
// It starts with an empty rectangle; the constraints in viewDidLoad give it its size.
const std::shared_ptr<AudienceTableView>& AudienceInteractionVC::messageTableView() {
    if (!messageTableView_)
        messageTableView_ = AudienceTableView::create(environment().images, environment().screen, ui::Rect());
    return messageTableView_;
}

void AudienceInteractionVC::viewDidLoad() {
    AppViewController::viewDidLoad();
    // Set before open, so that a callback made while opening already finds the panel. The pointer
    // is weak because the panel owns the chat, and a strong one back would keep both alive.
    chat_->setDelegate(std::weak_ptr<RoomChatDelegate>(sharedPanel()));
    // A room that is not live is only read: its history fills the page.
    chat_->open(room_->status == kLive ? RoomChat::Mode::join : RoomChat::Mode::read);
    view()->setBackgroundColor(ui::Color::clear());
    // The table must be in the view before the constraints are made, as they refer to its
    // superview.
    view()->addSubview(messageTableView());
    ui::Constraints::make(messageTableView(), [](ui::ConstraintMaker& make) {
        make.left().equalToSuperview();
        make.top().equalToSuperview();
        make.right().equalToSuperview();
        make.bottom().equalToSuperview();
    });
}

// A room without chat says so on its chat page, so that an empty page is never taken for a quiet room.
void AudienceInteractionVC::roomChatNotice(RoomChat&, const std::string& text) {
    messageTableView()->addMessage(AudienceMessageFormatter::systemLine(text), LiveMessageAttributes::placeholderAvatar,
                                   LiveMessageType::notice);
}

// The arrival goes out twice over: as a chat message for the others in the room and as a presence
// report. Neither waits for the other, and the delegate hears of it only when the report calls
// back.
void AudienceInteractionVC::roomChatJoined(RoomChat&, bool) {
    // Joined or not, the arrival goes out.
    sendEnterMessage();
    std::weak_ptr<AudienceInteractionVC> weak = sharedPanel();
    presenceReports_->reportArrival([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto delegate = self->delegate()) delegate->addNewMemberToHeaderWithUserId("");
    });
}

void AudienceInteractionVC::roomChatFound(RoomChat&) { loadChatHistory(); }

// Uses conversation() without checking it, unlike the sending methods, so it may run only after
// the chat has found its room.
void AudienceInteractionVC::loadChatHistory() {
    std::weak_ptr<AudienceInteractionVC> weak = sharedPanel();
    conversation()->queryMessagesWithLimit(kHistoryLimit,
                                           [weak](std::vector<std::shared_ptr<cloud::MessagingMessage>> messages,
                                                  std::optional<cloud::MessagingError> error) {
                                               auto self = weak.lock();
                                               if (!self) return;
                                               // A failed query is only logged; the page stays
                                               // usable without its history.
                                               if (error) {
                                                   foundation::Console::print("拉取聊天记录失败" + error->description);
                                                   return;
                                               }
                                               // Only the chat texts of the history are shown.
                                               for (const auto& message : messages) {
                                                   if (!message) continue;
                                                   auto received = LiveMessageAttributes::decode(*message);
                                                   // Replaying the other codes would repeat their
                                                   // effects: an old arrival would reach the delegate
                                                   // as a new member, and a stored host departure could
                                                   // end the broadcast.
                                                   if (received && received->code == LiveMessageCode::text)
                                                       self->dealWithMessageWithMessage(*message);
                                               }
                                           });
}

void AudienceInteractionVC::sendEnterMessage() {
    // Copied now, so the welcome line shows the name as it was at sending, even if the profile
    // reply changes it in the meantime.
    const std::string name = user_->name.value_or("");
    auto message = LiveMessageAttributes::audienceCome(*user_);
    // Without a conversation the arrival message is skipped silently; the visitor did not type it
    // and is not told.
    if (!conversation()) return;
    std::weak_ptr<AudienceInteractionVC> weak = sharedPanel();
    conversation()->sendMessage(message, [weak, name](bool succeeded, std::optional<cloud::MessagingError>) {
        auto self = weak.lock();
        if (!self) return;
        if (succeeded) {
            self->messageTableView()->addMessage(AudienceMessageFormatter::welcomeLine(name), self->ownAvatar(),
                                                 LiveMessageType::audienceCome);
        } else {
            showTextInWindow(self->environment().application, kSendFailed);
        }
    });
}

void AudienceInteractionVC::sendNormalMessageWithText(const std::string& text) {
    if (text.empty()) return;
    auto message = LiveMessageAttributes::chatText(text, *user_);
    // Without the room's chat the text cannot go out; the visitor is told, never left guessing.
    if (!conversation()) return showTextInWindow(environment().application, kSendFailed);
    std::weak_ptr<AudienceInteractionVC> weak = sharedPanel();
    conversation()->sendMessage(message, [weak, text](bool succeeded, std::optional<cloud::MessagingError> error) {
        // Logged before the panel is checked, so the outcome reaches the console even when the
        // page has closed.
        foundation::Console::print(describe(error, "发送成功"));
        auto self = weak.lock();
        if (!self) return;
        // The row waits for success, so a text that failed to go out never looks sent; the visitor
        // sees a failure notice instead.
        if (succeeded) {
            self->messageTableView()->addMessage(AudienceMessageFormatter::ownLine(text), self->ownAvatar(),
                                                 LiveMessageType::myself);
        } else {
            foundation::Console::print(describe(error, ""));
            showTextInWindow(self->environment().application, kSendFailed);
        }
    });
}

void AudienceInteractionVC::sendLeaveMessageMethod() {
    // The departure is announced and reported once, however often the screen asks.
    const std::string name = user_->name.value_or("");
    // Held strongly, so that the sequence ends even when the screen has let the panel go.
    auto self = sharedPanel();
    chat_->leave(
        LiveMessageAttributes::audienceLeave(*user_),
        [self, name](bool sent) {
            if (sent) {
                // The name was copied when leaving began. "Ann" gives "Ann离开了直播间"; an unknown name
                // leaves just the phrase.
                self->messageTableView()->addMessage(AudienceMessageFormatter::systemLine(name + "离开了直播间"),
                                                     self->ownAvatar(), LiveMessageType::audienceLeave);
            } else {
                showTextInWindow(self->environment().application, kSendFailed);
            }
        },
        [self] {
            // This callback is not told whether the announcement was sent, so the report is the
            // same either way.
            self->presenceReports_->reportDeparture(
                [](const std::string& message) { foundation::Console::print(message); });
        });
}

// Turns one message into a row and, for some codes, a call to the delegate. Live messages and the
// history's texts both come through here. A message that cannot be decoded is dropped without a
// trace on the page.
void AudienceInteractionVC::dealWithMessageWithMessage(const cloud::MessagingMessage& message) {
    auto received = LiveMessageAttributes::decode(message);
    if (!received) return;
    auto delegate = this->delegate();
    // These references point into received, which lives until the method returns.
    const std::string& name = received->nickname;
    const std::string& avatar = received->avatar;
    switch (received->code) {
        case LiveMessageCode::text:
            messageTableView()->addMessage(AudienceMessageFormatter::normalLine(name, received->text), avatar,
                                           LiveMessageType::normal);
            break;
        case LiveMessageCode::praise:
            messageTableView()->addMessage(AudienceMessageFormatter::praiseLine(name, received->imageName), avatar,
                                           LiveMessageType::praise);
            break;
        case LiveMessageCode::audienceCome:
            // An arrival without a sender id still gets its row, but the delegate is not told of a
            // new member.
            if (delegate && !received->senderId.empty()) delegate->addNewMemberToHeaderWithUserId("");
            messageTableView()->addMessage(AudienceMessageFormatter::normalLine(name, "进入了直播间 "), avatar,
                                           LiveMessageType::audienceCome);
            break;
        case LiveMessageCode::audienceLeave:
            if (delegate) delegate->removeMemberFromHeaderWithUserId("");
            messageTableView()->addMessage(AudienceMessageFormatter::normalLine(name, "离开了直播间 "), avatar,
                                           LiveMessageType::audienceLeave);
            break;
        // An empty sender id is refused on its own, as it would otherwise equal a host ID that is
        // empty too. The early return skips the row, the alert and the delegate call together.
        case LiveMessageCode::hostLeave:
            // Only the room's host can end its broadcast; anyone else's claim is dropped.
            if (!room_->host || received->senderId.empty() || received->senderId != room_->host->ID) return;
            messageTableView()->addMessage(AudienceMessageFormatter::systemLine("主播结束了直播"), avatar,
                                           LiveMessageType::hostLeave);
            popAlertWithTitle(environment().mainQueue, shared_from_this(), "", "直播已结束");
            // Called last, after the row and the alert, so neither depends on what the delegate
            // does to the page.
            if (delegate) delegate->terminateLive();
            break;
    }
}

void AudienceInteractionVC::roomChatMessage(RoomChat&, const cloud::MessagingMessage& message) {
    dealWithMessageWithMessage(message);
}

// Adds one row for each id and shows the id itself, since the chat supplies no nickname or avatar
// here. An empty list adds nothing.
void AudienceInteractionVC::roomChatMembersRemoved(RoomChat&, const std::vector<std::string>& clientIds) {
    for (const auto& id : clientIds) {
        messageTableView()->addMessage(AudienceMessageFormatter::kickedLine(id),
                                       LiveMessageAttributes::placeholderAvatar, LiveMessageType::audienceLeave);
    }
}

// Ends the visit through the delegate as the host's departure does, but with a brief text in the
// window and no alert or row.
void AudienceInteractionVC::roomChatOffline(RoomChat&) {
    showTextInWindow(environment().application, "当前账号在别处登录");
    if (auto delegate = this->delegate()) delegate->terminateLive();
}

// Read each time a row is added, so it follows the user's current picture; a user without one gets
// the placeholder.
std::string AudienceInteractionVC::ownAvatar() const {
    return user_->avatarURL ? user_->avatarURL->absoluteString()
                            : std::string(LiveMessageAttributes::placeholderAvatar);
}

}  // namespace QVSite
