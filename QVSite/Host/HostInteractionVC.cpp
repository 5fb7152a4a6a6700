/*
 * Turns what the room's chat reports into lines of the message list and into requests to the
 * broadcast screen. The chat object is made together with the panel, opened once the view loads,
 * and answers through the roomChat callbacks; a message is decoded once and then sorted by its
 * code. The buttons decide nothing themselves and use the same weak delegate, so a panel whose
 * screen is gone still lists messages but asks for nothing.
 */
#include "QVSite/Host/HostInteractionVC.h"

#include "QVSite/Chrome/HUDExtensions.h"
#include "QVSite/Host/HostMessageFormatter.h"
#include "QVSite/Live/LiveMessageAttributes.h"
#include "QVSite/Networking/CommunityURL.h"
#include "QVSite/Networking/UserInfoRequest.h"
#include "QVSite/Chrome/ViewControllerExtensions.h"
#include "cloud/MessagingMessage.h"
#include "ui/views/Constraints.h"
#include "ui/graphics/Image.h"

namespace QVSite {

namespace {

// Guests announce themselves under this name; they have no place in the audience strip.
constexpr char guestNickname[] = "游客";

}  // namespace

// The panel has to live in a shared_ptr, because sharedPanel() hands it to the chat and to the
// buttons.
std::shared_ptr<HostInteractionVC> HostInteractionVC::create(std::shared_ptr<LiveRoom> room,
                                                             std::shared_ptr<LiveUser> user) {
    return std::make_shared<HostInteractionVC>(std::move(room), std::move(user));
}

// Both arguments are moved into the fields first, so the chat is built from this->room and
// this->user and not from the emptied parameters. That works because the header declares room and
// user before chat_. The user must not be null, as its ID is read here.
HostInteractionVC::HostInteractionVC(std::shared_ptr<LiveRoom> room, std::shared_ptr<LiveUser> user)
    : room(std::move(room)),
      user(std::move(user)),
      messageTableView(HostTableView::create()),
      chat_(RoomChat::create(this->room, this->user->ID)) {
    // A name that is already there is kept and no request goes out.
    if (this->user->name) return;
    // The reply handler holds the user and not the panel, which cannot hand out a shared pointer
    // to itself during construction. The name still reaches the shared user object if the panel is
    // gone by then.
    auto host = this->user;
    std::make_shared<UserInfoRequest>(
        net::HttpMethod::GET, userProfileURL(host->ID), Networking::Request::Headers{}, std::nullopt, std::nullopt,
        [host](const foundation::Json& reply) { host->name = reply["nick"].string(); }, nullptr)
        ->send();
}

// The delegate is set before the chat opens, so a notice raised while opening already finds the
// panel. It can be listed even before buildViews has run, since the message list exists from
// construction. The chat gets a weak pointer because the panel owns the chat.
void HostInteractionVC::viewDidLoad() {
    AppViewController::viewDidLoad();
    chat_->setDelegate(std::weak_ptr<RoomChatDelegate>(sharedPanel()));
    chat_->open(RoomChat::Mode::join);
    view()->setBackgroundColor(ui::Color::clear());
    buildViews();
}

std::shared_ptr<ui::Button> HostInteractionVC::makeRoundButton(const char* imageName, const char* label,
                                                               void (HostInteractionVC::*action)()) {
    auto button = ui::Button::create();
    // Pictures only: the label names the button for whoever cannot see it.
    button->setAccessibilityLabel(label);
    button->setClipsToBounds(true);
    // Half of 40 gives a radius of 20, a full circle as long as the constraints keep the button 40
    // wide and high. The camera button takes its size from switchCameraButtonSide but its radius
    // from buttonSide, so the two constants have to change together.
    button->layer().cornerRadius = buttonSide / 2;
    button->setImage(ui::Image::named(imageName), ui::ControlStateNormal);
    button->addTarget(sharedPanel(), action, ui::ControlEventTouchUpInside);
    return button;
}

const std::shared_ptr<ui::Button>& HostInteractionVC::switchCameraButton() {
    if (!switchCameraButton_)
        switchCameraButton_ = makeRoundButton("ic_camera3x", "切换摄像头", &HostInteractionVC::cameraSwitchTapped);
    return switchCameraButton_;
}

const std::shared_ptr<ui::Button>& HostInteractionVC::closeLiveButton() {
    if (!closeLiveButton_)
        closeLiveButton_ = makeRoundButton("ic_close3x", "结束直播", &HostInteractionVC::closeLiveAction);
    return closeLiveButton_;
}

// A button given to setShareButton before buildViews runs is the one laid out; a later one changes
// the field but not the view on screen.
const std::shared_ptr<ui::Button>& HostInteractionVC::shareButton() {
    if (!shareButton_) shareButton_ = makeRoundButton("ic_live_share", "分享直播", &HostInteractionVC::shareLive);
    return shareButton_;
}

// All views are added before the first constraint, since the constraints refer to the superview
// and to siblings. Share and camera go in after the list and so lie above it: on a screen 375 wide
// the list ends at 240 while the camera button starts at 215.
void HostInteractionVC::buildViews() {
    auto root = view();
    auto close = closeLiveButton();
    auto share = shareButton();
    auto camera = switchCameraButton();
    root->addSubview(close);
    root->addSubview(messageTableView);
    root->addSubview(share);
    root->addSubview(camera);

    // The row is built from the right edge leftwards, each button hanging on the one before.
    // Measured from that edge, close covers 10 to 50, share 70 to 110 and camera 120 to 160, so
    // moving close moves all three.
    ui::Constraints::make(close, [&](ui::ConstraintMaker& make) {
        make.right().equalToSuperview().offset(-margin);
        make.bottom().equalToSuperview().offset(-margin);
        make.width().equalTo(buttonSide);
        make.height().equalTo(close, ui::LayoutAttribute::Width);
    });
    ui::Constraints::make(share, [&](ui::ConstraintMaker& make) {
        make.top().equalTo(close, ui::LayoutAttribute::Top);
        make.right().equalTo(close, ui::LayoutAttribute::Left).offset(-2 * margin);
        make.width().equalTo(buttonSide);
        make.height().equalTo(share, ui::LayoutAttribute::Width);
    });
    ui::Constraints::make(camera, [&](ui::ConstraintMaker& make) {
        make.top().equalTo(share, ui::LayoutAttribute::Top);
        make.right().equalTo(share, ui::LayoutAttribute::Left).offset(-margin);
        make.width().equalTo(switchCameraButtonSide);
        make.height().equalTo(camera, ui::LayoutAttribute::Width);
    });
    ui::Constraints::make(messageTableView, [](ui::ConstraintMaker& make) {
        make.left().equalToSuperview().offset(15);
        make.top().equalToSuperview().offset(20);
        make.bottom().equalToSuperview().offset(-20);
        make.width().equalTo(listWidth);
    });
}

void HostInteractionVC::roomChatNotice(RoomChat&, const std::string& text) {
    // A broadcast without chat says so over the picture, so that a quiet list is never taken for a quiet room.
    messageTableView->addMessage(HostMessageFormatter::makeNoticeLine(text));
}

// With the delegate gone the tap does nothing. The host's leave notice and a sign-in elsewhere
// also end in terminateLive, and no earlier call is remembered here, so the delegate can be asked
// more than once.
void HostInteractionVC::closeLiveAction() {
    if (auto target = delegate.lock()) target->terminateLive();
}

void HostInteractionVC::cameraSwitchTapped() {
    if (auto target = delegate.lock()) target->switchCamera();
}

void HostInteractionVC::shareLive() {
    if (auto target = delegate.lock()) target->shareLive();
}

void HostInteractionVC::roomChatMessage(RoomChat&, const cloud::MessagingMessage& message) {
    dispatchHostMessage(message);
}

// A message that does not decode is dropped without a line. The delegate is locked once, ahead of
// the switch, and so stays alive until the whole message is handled.
void HostInteractionVC::dispatchHostMessage(const cloud::MessagingMessage& message) {
    auto received = LiveMessageAttributes::decode(message);
    if (!received) return;
    // The strip takes the sender as the service names it, never a name the message claims;
    // a guest passes no id, and a message no one can be named for passes nothing.
    const bool guest = received->nickname == guestNickname;
    // Nickname 游客 gives an absent member whatever the sender id; "Ann" from "u7" gives "u7"; "Ann"
    // with an empty sender id is not named, so the list gets its line but the strip is left alone.
    const bool named = guest || !received->senderId.empty();
    const std::optional<std::string> member = guest ? std::nullopt : std::optional<std::string>(received->senderId);
    auto target = delegate.lock();
    switch (received->code) {
        case LiveMessageCode::text:
            messageTableView->addMessage(HostMessageFormatter::makeChatLine(received->nickname, received->text));
            break;
        case LiveMessageCode::praise:
            messageTableView->addMessage(HostMessageFormatter::makeLikeLine(received->nickname, received->imageName));
            break;
        case LiveMessageCode::audienceCome:
            if (target && named) target->addNewMemberToHeaderWithUserId(member);
            messageTableView->addMessage(HostMessageFormatter::makeChatLine(received->nickname, "进入了直播间 "));
            break;
        case LiveMessageCode::audienceLeave:
            if (target && named) target->removeMemberFromHeaderWithUserId(member);
            messageTableView->addMessage(HostMessageFormatter::makeChatLine(received->nickname, "离开了直播间 "));
            break;
        case LiveMessageCode::hostLeave:
            // Only the host's own account may end the broadcast; a visitor's copy of the
            // notice is dropped.
            if (received->senderId != user->ID) return;
            // The line and the alert come first, so both are in place before the broadcast screen
            // is asked to end.
            messageTableView->addMessage(HostMessageFormatter::makeChatLine("主播", "结束了直播 "));
            popAlertWithTitle(environment().mainQueue, sharedPanel(), "", "直播已结束");
            if (target) target->terminateLive();
            break;
    }
}

// The chat's client ids go to the strip as user ids without conversion, so the two must be the
// same. The delegate is locked afresh for each id, as an earlier call may have released it.
void HostInteractionVC::roomChatMembersRemoved(RoomChat&, const std::vector<std::string>& clientIds) {
    for (const auto& id : clientIds) {
        messageTableView->addMessage(HostMessageFormatter::makeKickedLine(id));
        if (auto target = delegate.lock()) target->removeMemberFromHeaderWithUserId(id);
    }
}

void HostInteractionVC::roomChatOffline(RoomChat&) {
    showTextInWindow(environment().application, "当前账号在别处登录");
    if (auto target = delegate.lock()) target->terminateLive();
}

void HostInteractionVC::sendLeaveMessageMethod() {
    // Read before sending, so the line added later names the host as at the time of the notice.
    const std::string nickname = LiveMessageAttributes::hostNickname(*user);
    // The panel stays alive until the notice is answered, whatever the screens do meanwhile.
    auto self = sharedPanel();
    chat_->leave(
        LiveMessageAttributes::hostLeaveMessage(*user),
        [self, nickname](bool sent) {
            // The departure is listed only once the notice has gone out; a failure is shown in the
            // window instead.
            if (sent) {
                self->messageTableView->addMessage(HostMessageFormatter::makeChatLine(nickname, "离开了直播间 "));
            } else {
                showTextInWindow(self->environment().application, "发送失败");
            }
        },
        nullptr);
}

}  // namespace QVSite
