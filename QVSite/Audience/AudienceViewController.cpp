/*
 * Runs the watching screen: a player with the room's header, the chat panel and covers for an
 * ended broadcast or recording. The room's status picks the path: a live room plays its pull
 * address at once and announces the visitor's departure, while an ended one waits under a replay
 * button and runs a clock beside the recording. Views and child screens are made by getters on
 * first use, then stacked by the setup steps of viewDidLoad. Notification observers last from
 * viewWillAppear to viewWillDisappear, which also stops the player and the clock.
 */
#include "QVSite/Audience/AudienceViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "QVSite/Chrome/ColorExtensions.h"
#include "QVSite/Services/ConfigService.h"
#include "QVSite/Chrome/HUDExtensions.h"
#include "QVSite/Live/Header/LiveAudienceListView.h"
#include "QVSite/Networking/GetSiteIdIsRemoveAd.h"
#include "QVSite/Share/ShareSite.h"
#include "QVSite/Share/SiteShareViewController.h"
#include "QVSite/Chrome/ViewControllerExtensions.h"
#include "foundation/Bundle.h"
#include "foundation/Console.h"
#include "foundation/Url.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/text/Font.h"
#include "ui/graphics/Image.h"
#include "ui/controls/Keyboard.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/NavigationItem.h"
#include "ui/controllers/Screen.h"

namespace QVSite {

namespace {

// A status that is neither value is treated as not live by the player, which takes videoUrl, and
// as not ended by viewWillAppear, which loads the member list and does not watch playback.
constexpr std::int64_t kLive = 1;
constexpr std::int64_t kEnded = 2;

ui::Font pingFang(double size) { return ui::Font::named("PingFangSC-Regular", size).value_or(ui::Font::system(size)); }

std::shared_ptr<ui::Label> whiteLabel(ui::Rect frame, const std::string& text, double size) {
    auto label = ui::Label::create(frame);
    label->setText(text);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(ui::Color::white());
    label->layer().shadowOffset = {0, 1};
    label->setFont(pingFang(size));
    return label;
}

// This formats and does not limit: 12 gives "12/100" and 120 would give "120/100".
std::string counterText(std::size_t count) { return std::to_string(count) + "/100"; }

}  // namespace

AudienceLayout AudienceLayout::forScreen(const ui::Screen& screen) {
    const auto size = screen.bounds().size;
    const double w = size.width;
    const double h = size.height;
    AudienceLayout out;
    // The factor is 9/16. A 375 by 667 screen gets a player 210.9375 high, ending at y 274.9375,
    // so the button sits at (325, 224.9375) and the time label at y 252.9375. The full-screen
    // frames still use the upright screen's coordinates: the header becomes a strip 40 wide down
    // the right edge, and the time label is 12 wide and 150 high.
    out.playerFrame = {0, 64, w, w * 9 * 0.0625};
    out.headerFrame = {0, 64, w, 40};
    out.headerFullScreenFrame = {w - 40, 0, 40, h};
    out.fullScreenButtonFrame = {out.playerFrame.size.width - 40 - 10,
                                 out.playerFrame.origin.y + out.playerFrame.size.height - 40 - 10, 40, 40};
    out.fullScreenButtonFullScreenFrame = {10, h - 40 - 10, 40, 40};
    out.timeLabelFrame = {10, out.playerFrame.maxY() - 22, 150, 12};
    out.timeLabelFullScreenFrame = {10, 10, 12, 150};
    return out;
}

// No views are made here: their targets and delegates need sharedAudience, which works once a
// shared_ptr owns this object. The frames are worked out from the screen's size at this moment.
AudienceViewController::AudienceViewController(std::shared_ptr<LiveRoom> room, std::shared_ptr<LiveUser> user,
                                               const ui::Screen& screen)
    : room(std::move(room)),
      user(std::move(user)),
      layout(AudienceLayout::forScreen(screen)),
      reachability(kits::Reachability::reachabilityForInternetConnection()) {}

// Observers are registered under this raw pointer, so none may remain once the object is gone,
// even if viewWillDisappear was not called. The repeating timer is stopped as well, since its
// block holds the screen weakly and would go on firing for nothing.
AudienceViewController::~AudienceViewController() {
    if (timer) timer->invalidate();
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// --- Lazy fields ---------------------------------------------------------------

const std::shared_ptr<AudienceInteractionVC>& AudienceViewController::interactionVC() {
    if (!interactionVC_) interactionVC_ = handOn(AudienceInteractionVC::create(room, user));
    return interactionVC_;
}

const std::shared_ptr<LiveHeaderViewController>& AudienceViewController::headerVC() {
    if (!headerVC_) headerVC_ = handOn(LiveHeaderViewController::create(room));
    return headerVC_;
}

const std::shared_ptr<media::MoviePlayer>& AudienceViewController::player() {
    if (!player_) {
        // The status is read when the player is first made; changing the room's status later does
        // not switch the address or the autoplay setting of this player.
        const bool live = room->status == kLive;
        std::string address = live ? room->pullURL : room->videoUrl.value_or("");
        // An address that does not parse, such as a malformed one, is passed on as no URL instead
        // of as text.
        std::optional<std::string> url;
        if (foundation::Url::parse(address)) url = address;
        player_ = media::MoviePlayer::create(url);
        player_->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        // A recording does not start by itself: it waits for clickReplayButton.
        player_->setShouldAutoplay(live);
        player_->setScalingMode(media::MovieScalingMode::fill);
        player_->prepareToPlay();
    }
    return player_;
}

const std::shared_ptr<ui::Button>& AudienceViewController::fullScreenButton() {
    if (!fullScreenButton_) {
        fullScreenButton_ = ui::Button::create();
        fullScreenButton_->setImage(ui::Image::named("全屏"), ui::ControlStateNormal);
        fullScreenButton_->setAccessibilityLabel("全屏");
        fullScreenButton_->addTarget(sharedAudience(), &AudienceViewController::fullScreenSwitch,
                                     ui::ControlEventTouchUpInside);
    }
    return fullScreenButton_;
}

const std::shared_ptr<ui::Button>& AudienceViewController::chatButton() {
    if (!chatButton_) {
        chatButton_ = ui::Button::create();
        chatButton_->setTitle("边看边聊", ui::ControlStateNormal);
    }
    return chatButton_;
}

const std::shared_ptr<ui::Button>& AudienceViewController::introButton() {
    if (!introButton_) {
        introButton_ = ui::Button::create();
        introButton_->setTitle("介绍", ui::ControlStateNormal);
    }
    return introButton_;
}

const std::shared_ptr<ui::View>& AudienceViewController::blueLineView() {
    if (!blueLineView_) {
        blueLineView_ = ui::View::create();
        blueLineView_->setBackgroundColor(ui::Color::fromHexString("#68AEFF"));
    }
    return blueLineView_;
}

const std::shared_ptr<ui::ScrollView>& AudienceViewController::containerScrollView() {
    if (!containerScrollView_) {
        containerScrollView_ = ui::ScrollView::create();
        containerScrollView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(sharedAudience()));
        containerScrollView_->setPagingEnabled(true);
        containerScrollView_->setShowsHorizontalScrollIndicator(false);
    }
    return containerScrollView_;
}

const std::shared_ptr<ui::TextField>& AudienceViewController::sendMessageTextField() {
    if (!sendMessageTextField_) {
        auto field = ui::TextField::create();
        field->setTextColor(initWithHex(0x111111));
        field->setFont(ui::Font::system(14));
        field->setPlaceholder("说点什么...");
        field->setBackgroundColor(ui::Color::white());
        field->setReturnKeyType(ui::ReturnKeyType::Send);
        field->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(sharedAudience()));
        // The screen owns the field and the field owns this handler, so a strong pointer here
        // would keep both alive for good.
        std::weak_ptr<AudienceViewController> weak = sharedAudience();
        field->addTarget(
            [weak](ui::Control& control) {
                auto self = weak.lock();
                auto* textField = dynamic_cast<ui::TextField*>(&control);
                if (self && textField) self->textFeildValueDidChangedWithTextField(*textField);
            },
            ui::ControlEventAllEditingEvents);
        // An empty view 10 points wide keeps the text off the field's left edge.
        field->setLeftView(ui::View::create({0, 0, 10, AudienceLayout::inputBarHeight}));
        field->setLeftViewMode(ui::TextFieldViewMode::Always);
        sendMessageTextField_ = field;
    }
    return sendMessageTextField_;
}

const std::shared_ptr<ui::Label>& AudienceViewController::textNumber() {
    if (!textNumber_) {
        textNumber_ = ui::Label::create();
        textNumber_->setText(counterText(0));
        textNumber_->setTextColor(ui::Color::fromHexString("#D6D6D6"));
        textNumber_->setFont(pingFang(10));
    }
    return textNumber_;
}

const std::shared_ptr<ui::View>& AudienceViewController::liveEndView() {
    if (!liveEndView_) {
        liveEndView_ = ui::View::create();
        liveEndView_->setBackgroundColor(ui::Color::gray());
        liveEndView_->setHidden(true);
        // The labels are centred from the planned player frame, because this view has no frame of
        // its own until setupLiveEndView sets it. For a player 375 by 210.9375 the first label
        // starts at x 127.5.
        auto box = layout.playerFrame.size;
        auto ended = whiteLabel({box.width * 0.5 - 60, box.height * 0.5 - 10, 120, 20}, "直播已结束", 20);
        liveEndView_->addSubview(ended);
        liveEndView_->addSubview(
            whiteLabel({box.width * 0.5 - 64, ended->frame().maxY() + 14, 128, 14}, "稍后访问可观看回放", 14));
    }
    return liveEndView_;
}

const std::shared_ptr<ui::View>& AudienceViewController::videoEndView() {
    if (!videoEndView_) {
        videoEndView_ = ui::View::create();
        videoEndView_->setBackgroundColor(ui::Color::gray());
        auto box = layout.playerFrame.size;
        auto replay = ui::Button::create({box.width * 0.5 - 30, box.height * 0.5 - 30, 60, 60});
        replay->setImage(ui::Image::named("play-voice-stop"), ui::ControlStateNormal);
        replay->setAccessibilityLabel("回放");
        // Half of the side of 60, which together with the clipping makes the button round.
        replay->layer().cornerRadius = 30;
        replay->setClipsToBounds(true);
        replay->setBackgroundColor(initWithHex(0x000000, 0.4));
        replay->addTarget(sharedAudience(), &AudienceViewController::clickReplayButton, ui::ControlEventTouchUpInside);
        videoEndView_->addSubview(replay);
    }
    return videoEndView_;
}

const std::shared_ptr<ui::Label>& AudienceViewController::timeLabel() {
    if (!timeLabel_) {
        timeLabel_ = ui::Label::create();
        timeLabel_->setTextColor(ui::Color::fromHexString("#FFFFFF"));
        timeLabel_->setFont(pingFang(12));
        timeLabel_->setTextAlignment(ui::TextAlignment::Left);
    }
    return timeLabel_;
}

// --- View loading --------------------------------------------------------------

void AudienceViewController::viewDidLoad() {
    AppViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    headerVC()->audienceList()->setHidden(true);
    // The order matters for the stacking: the header is placed relative to the player's view, and
    // the two end views relative to the full-screen button, so the player and that button have to
    // be set up before them.
    setupNavigationBar();
    setupPlayer();
    setupHeader();
    setupContent();
    setupFullScreenButton();
    setupInputField();
    setupLiveEndView();
    setupReplayView();
    judgeNetWork();
}

std::string AudienceViewController::defaultLiveTitle() const {
    // With no host or no host name the title is just "正在直播"; with a host called "Ann" it is
    // "Ann正在直播".
    return (room->host && room->host->name ? *room->host->name : "") + "正在直播";
}

void AudienceViewController::setupNavigationBar() {
    setupLiveTitleViewWithTitle(*this, room->sceneName ? *room->sceneName : defaultLiveTitle());
    auto button = ui::Button::create({0, 0, 12, 21});
    button->setImage(ui::Image::named("返回"), ui::ControlStateNormal);
    button->setAccessibilityLabel("返回");
    button->addTarget(sharedAudience(), &AudienceViewController::back, ui::ControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::withCustomView(button));
}

void AudienceViewController::back() {
    // Popping is enough: stopping playback and announcing the departure are done in
    // viewWillDisappear.
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

void AudienceViewController::setupPlayer() {
    auto picture = player()->view();
    picture->setBackgroundColor(ui::Color::black());
    picture->setFrame(layout.playerFrame);
    view()->setAutoresizesSubviews(true);
    // Index 0 puts the picture behind everything else, so overlays added to the same view stay
    // visible.
    view()->insertSubview(picture, 0);
}

void AudienceViewController::setupHeader() {
    addChildViewController(headerVC());
    auto header = headerVC()->view();
    header->setFrame(layout.headerFrame);
    view()->insertSubviewAbove(header, player()->view());
}

void AudienceViewController::setupLiveEndView() {
    liveEndView()->setFrame(layout.playerFrame);
    view()->insertSubviewAbove(liveEndView(), fullScreenButton());
}

void AudienceViewController::setupReplayView() {
    // Before playback the label shows the recording's full length; once the clock runs,
    // timerAction replaces it with the position.
    timeInterval = room->duration.value_or(0);
    updateTimeLabel();
    const bool live = room->status == kLive;
    timeLabel()->setHidden(live);
    timeLabel()->setFrame(layout.timeLabelFrame);
    view()->insertSubviewAbove(timeLabel(), fullScreenButton());
    videoEndView()->setFrame(layout.playerFrame);
    view()->insertSubviewAbove(videoEndView(), player()->view());
    // The button moves under the cover, so the cover hides it while shown and leaves it reachable
    // during playback. The time label was placed above the button while that was still higher up,
    // so it stays over the cover.
    view()->insertSubviewBelow(fullScreenButton(), videoEndView());
    videoEndView()->setHidden(live);
}

void AudienceViewController::judgeNetWork() {
    // The monitor is not started: the reactions are ready for when it is.
    std::weak_ptr<AudienceViewController> weak = sharedAudience();
    // This block captures the application and not the screen, so it does not keep the screen
    // alive; the application must outlive the monitor.
    reachability->reachableBlock = [&application = environment().application](kits::Reachability& monitor) {
        if (monitor.isReachableViaWWAN()) showTextInWindow(application, "您已切换到3G/4G网络，请注意流量使用!");
    };
    reachability->unreachableBlock = [weak](kits::Reachability&) {
        auto self = weak.lock();
        if (!self) return;
        popAlertWithTitle(self->environment().mainQueue, self, "网络状态", "当前网络不可用", [weak] {
            // The pointer is locked again because the screen may have gone between the alert's
            // appearance and its answer.
            if (auto screen = weak.lock()) screen->terminateLive();
        });
    };
}

void AudienceViewController::updateTimeLabel() {
    // A negative length from the platform shows as nothing played.
    const std::int64_t t = std::max<std::int64_t>(timeInterval, 0);
    // 3725 seconds give 01:02:05. Whole days drop out, so 90000 seconds, which is 25 hours, show
    // as 01:00:00.
    const auto hours = (t % 86400) / 3600;
    const auto minutes = (t % 3600) / 60;
    const auto seconds = t % 60;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds));
    timeLabel()->setText(text);
}

// --- Appearing and leaving -----------------------------------------------------

void AudienceViewController::viewWillAppear(bool animated) {
    AppViewController::viewWillAppear(animated);
    // Each appearance registers its observers anew; viewWillDisappear removes them, so they do not
    // pile up when the screen comes back.
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<AudienceViewController> weak = sharedAudience();
    center.addObserver(
        ui::Keyboard::willShowNotification,
        [weak](const foundation::Notification& notification) {
            if (auto self = weak.lock()) self->keyboardWillShow(notification);
        },
        this);
    center.addObserver(
        ui::Keyboard::willHideNotification,
        [weak](const foundation::Notification& notification) {
            if (auto self = weak.lock()) self->keyboardWillHide(notification);
        },
        this);
    if (room->status == kEnded) {
        std::weak_ptr<media::MoviePlayer> ownPlayer = player();
        center.addObserver(
            media::MoviePlayerPlaybackStateDidChangeNotification,
            [weak, ownPlayer](const foundation::Notification& notification) {
                auto self = weak.lock();
                auto source = ownPlayer.lock();
                // Playback notifications go through a shared centre, so those of another player
                // have to be filtered out by comparing the sender.
                if (self && source && notification.object.get() == source.get()) self->moviePlayBackStateDidChange();
            },
            this);
    } else {
        reloadMemberCount();
    }
}

void AudienceViewController::viewWillDisappear(bool animated) {
    AppViewController::viewWillDisappear(animated);
    hideKeyboard();
    // The observers are still registered here, so a state change posted during the stop can reach
    // moviePlayBackStateDidChange; they are removed at the end.
    player()->stop();
    // A clock left running would go on reading a stopped player.
    stopClock();
    if (room->status == kLive) {
        // The chat's farewell goes out before the report to the platform, and both go through the
        // panel, whose RoomPresenceReports keeps arrival and departure in order.
        interactionVC()->sendLeaveMessageMethod();
        // After the arrival report, when that is still out.
        interactionVC()->presenceReports()->reportDeparture(
            [](const std::string&) { foundation::Console::print("AudienceLeaveRoomSucceedinit failed"); });
    }
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void AudienceViewController::touchesBegan(const ui::TouchSet& touches) {
    hideKeyboard();
    AppViewController::touchesBegan(touches);
}

void AudienceViewController::reloadMemberCount() { headerVC()->loadMemberList(); }

// The id is not used: an arrival or departure reloads the list, so the header does not depend on
// adding and subtracting single members.
void AudienceViewController::addNewMemberToHeaderWithUserId(const std::string&) { reloadMemberCount(); }

void AudienceViewController::removeMemberFromHeaderWithUserId(const std::string&) { reloadMemberCount(); }

// --- Playback ------------------------------------------------------------------

void AudienceViewController::moviePlayBackStateDidChange() {
    switch (player()->playbackState()) {
        case media::MoviePlaybackState::stopped:
            if (isFullScreen()) fullScreenSwitch();
            // The clock stops before timeInterval is set back to the full length, so a later tick
            // cannot overwrite it.
            stopClock();
            videoEndView()->setHidden(false);
            timeInterval = room->duration.value_or(0);
            updateTimeLabel();
            break;
        case media::MoviePlaybackState::playing:
            videoEndView()->setHidden(true);
            break;
        // Other states, such as a pause, also show the replay cover, but timeInterval is kept and
        // the label stays at the position reached.
        default:
            stopClock();
            videoEndView()->setHidden(false);
            break;
    }
}

void AudienceViewController::clickReplayButton() {
    videoEndView()->setHidden(true);
    player()->play();
    setupTimer();
}

void AudienceViewController::setupTimer() {
    // Only one clock runs: a new one replaces (and stops) the one before.
    stopClock();
    std::weak_ptr<AudienceViewController> weak = sharedAudience();
    timer = environment().mainQueue.scheduleTimer(dispatch::seconds(1.0), true, [weak](dispatch::Timer&) {
        if (auto self = weak.lock()) self->timerAction();
    });
    // The first tick comes after a second, so the label is brought up to date at once.
    timerAction();
}

void AudienceViewController::timerAction() {
    const double position = player()->currentPlaybackTime();
    // Rounds to the nearest second: 12.4 gives 12 and 12.5 gives 13. A position that is negative
    // or not finite keeps the last value, as converting NaN or infinity to an integer is
    // undefined.
    if (std::isfinite(position) && position >= 0) timeInterval = static_cast<std::int64_t>(position + 0.5);
    updateTimeLabel();
}

void AudienceViewController::stopClock() {
    // The timer object is kept after it is stopped, so a non-null timer does not mean that the
    // clock is running.
    if (timer) timer->invalidate();
}

void AudienceViewController::terminateLive() {
    liveEndView()->setHidden(false);
    player()->stop();
    if (isFullScreen()) fullScreenSwitch();
    // Leaving the screen later calls this again for a live room, which is harmless because the
    // farewell works once per visit.
    interactionVC()->sendLeaveMessageMethod();
}

void AudienceViewController::shareLive() {
    auto& bundle = environment().bundle;
    const std::string displayName = bundle.infoString("CFBundleDisplayName").value_or("");
    const std::string siteId = bundle.infoString("QVSiteId").value_or("");
    auto host = room->host;
    auto share = std::make_shared<ShareSite>();
    share->shareTitle = (host && host->name ? *host->name : "") + "正在" + displayName + "直播";
    share->shareDescr = "大家快来一起看";
    share->shareLogoUrl = host && host->avatarURL ? host->avatarURL->absoluteString() : "";
    auto sheet = SiteShareViewController::create(environment(), services().plugins, share);
    // The parts are joined as they are, so siteUrl has to end in a slash. Site id "7" and host
    // "42" give "app/live/7/common/42" after it; without a host the link ends in "/common/".
    sheet->shareUrl = configService().siteUrl() + "app/live/" + siteId + "/common/" + (host ? host->ID : "");
    present(sheet, true);
}

}  // namespace QVSite
