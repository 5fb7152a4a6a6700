/*
 * Runs the host's side of a broadcast: camera capture and stream pushing, the overlays on top, the
 * recording and the status reports to the server. Loading the view starts the push and a
 * countdown; when the countdown ends, startLive begins the heartbeat and the first recording
 * segment. Going to the background closes the segment and coming back opens the next. Confirming
 * the end dialog stops everything and passes the total time and the segment paths to the end
 * screen. The flags live_, ended_, segmentOpen_ and awayFromSegment_ keep these steps from running
 * twice or out of order.
 */
#include "QVSite/Host/HostViewController.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "QVSite/Chrome/ColorExtensions.h"
#include "QVSite/Services/ConfigService.h"
#include "QVSite/Chrome/HUDExtensions.h"
#include "QVSite/Host/HostEndController.h"
#include "QVSite/Host/RecordingSegments.h"
#include "QVSite/Live/Header/LiveAudienceListView.h"
#include "QVSite/Live/Header/LiveHostView.h"
#include "QVSite/Live/Heart/QVLiveShareButton.h"
#include "QVSite/Networking/UpdateStreamStatusRequest.h"
#include "QVSite/Services/PluginService.h"
#include "QVSite/Chrome/WindowExtensions.h"
#include "foundation/Bundle.h"
#include "foundation/Console.h"
#include "foundation/Sandbox.h"
#include "foundation/Url.h"
#include "kits/ImageCache.h"
#include "ui/controllers/Application.h"
#include "ui/controls/Button.h"
#include "ui/text/Font.h"
#include "ui/controls/GestureRecognizer.h"
#include "ui/graphics/Image.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/Pasteboard.h"
#include "ui/controllers/Screen.h"
#include "ui/controls/TapGestureRecognizer.h"
#include "ui/controllers/Window.h"

namespace QVSite {

namespace {

// viewWillAppear and viewWillDisappear move the app's window between these two levels.
constexpr double windowLevelNormal = 0;
constexpr double windowLevelStatusBar = 1000;

// The overlays are drawn for a host holding the device in landscape.
const ui::AffineTransform quarterTurn = ui::AffineTransform::rotation(M_PI / 2);

// Falls back to the system font at the same size when the named font cannot be found.
ui::Font pingFang(double size) { return ui::Font::named("PingFangSC-Regular", size).value_or(ui::Font::system(size)); }

}  // namespace

// The parameters share their names with the members and are moved from here, so code added to the
// body would see the emptied parameters unless it wrote this->.
HostViewController::HostViewController(std::shared_ptr<LiveRoom> room, std::shared_ptr<LiveUser> user,
                                       std::string siteId, std::string streamName, std::string liveTitle)
    : user(std::move(user)),
      liveTitle(std::move(liveTitle)),
      kit(std::make_shared<media::StreamingKit>()),
      siteId(std::move(siteId)),
      streamName(std::move(streamName)),
      room(std::move(room)),
      startLiveTimerLabel(ui::Label::create()),
      playerView(ui::View::create()),
      shareViewBg(ui::View::create()),
      alertView(ui::View::create()) {}

// The timer and the notification handlers hold the controller weakly, which is what lets this run
// while they are still registered. The observer is removed only if viewWillDisappear has not
// already done so.
HostViewController::~HostViewController() {
    if (timer) timer->invalidate();
    if (observing_) foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// The capture and streamer settings are applied before startPushStream. The push therefore begins
// during the countdown; only the heartbeat and the recording wait for startLive. Overlays added
// later lie above earlier ones, which puts the end confirmation on top.
void HostViewController::viewDidLoad() {
    AppViewController::viewDidLoad();
    if (kit) kit->startPreview(view());
    setCaptureCfg();
    setStreamerCfg();
    startPushStream();
    view()->setBackgroundColor(ui::Color::black());

    auto screen = environment().screen.bounds();
    playerView->setTransform(quarterTurn);
    // Width and height are swapped because the view is turned a quarter: on a 375 by 667 screen,
    // bounds of 667 by 375 cover the whole screen once rotated.
    playerView->setBounds({0, 0, screen.size.height, screen.size.width});
    playerView->setCenter({screen.size.width / 2, screen.size.height / 2});
    view()->addSubview(playerView);

    setupInteractionView();
    setupHeaderView();
    startLiveCountdown();
    setupShareView();
    setupAlertView();
    composeShareData();
}

const std::shared_ptr<HostInteractionVC>& HostViewController::interactionVC() {
    if (!interactionVC_) interactionVC_ = handOn(HostInteractionVC::create(room, user));
    return interactionVC_;
}

// Built once and kept, so the audience updates and the end screen's avatar use the same header
// that setupHeaderView puts on screen.
const std::shared_ptr<LiveHeaderViewController>& HostViewController::headerVC() {
    if (!headerVC_) headerVC_ = handOn(LiveHeaderViewController::create(room));
    return headerVC_;
}

void HostViewController::setupInteractionView() {
    auto panel = interactionVC();
    // The panel is owned by this controller, so its reference back is weak to avoid a cycle.
    panel->delegate = std::weak_ptr<HostInteractionDelegate>(sharedHost());
    panel->view()->setTransform(quarterTurn);
    addChildViewController(panel);
    auto screen = environment().screen.bounds();
    // After the clockwise quarter turn, the portrait screen's left edge is the bottom for a host
    // holding the device in landscape. The panel thus takes the lower 40 percent of the picture.
    panel->view()->setFrame({0, 0, screen.size.width * 0.4, screen.size.height});
    view()->addSubview(panel->view());
    panel->didMoveToParentViewController(this);
}

void HostViewController::setupHeaderView() {
    auto header = headerVC();
    header->livingIconView()->setHidden(true);
    addChildViewController(header);
    header->view()->setTransform(quarterTurn);
    auto screen = environment().screen.bounds();
    // The right edge of the portrait screen is the top in landscape, so this 50 point strip runs
    // along the top of the picture.
    header->view()->setFrame({screen.size.width - 50, 0, 50, screen.size.height});
    view()->addSubview(header->view());
    header->didMoveToParentViewController(this);
}

// Builds the share strip once and leaves it hidden; shareLive shows it and touchesBegan hides it
// again. In landscape it lies along the bottom, 110 points high.
void HostViewController::setupShareView() {
    shareViewBg->setBackgroundColor(ui::Color::white());
    shareViewBg->setHidden(true);
    shareViewBg->setUserInteractionEnabled(true);
    std::weak_ptr<HostViewController> weak = sharedHost();
    shareViewBg->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->shareViewBgMethod();
    }));
    shareViewBg->setTransform(quarterTurn);
    auto screen = environment().screen.bounds();
    shareViewBg->setFrame({0, 0, 110, screen.size.height});
    view()->addSubview(shareViewBg);

    auto addButton = [&](const char* image, const char* title, long tag, ui::Rect frame,
                         std::function<void(HostViewController&, ui::Control&)> action) {
        auto button = QVLiveShareButton::create();
        shareViewBg->addSubview(button);
        button->setImage(ui::Image::named(image), ui::ControlStateNormal);
        button->setTitle(title, ui::ControlStateNormal);
        button->setTag(tag);
        // The handler outlives this function, so it copies the action and a weak pointer, while
        // the enclosing lambda can capture by reference because it is used only here.
        button->addTarget(
            [weak, action](ui::Control& sender) {
                if (auto self = weak.lock()) action(*self, sender);
            },
            ui::ControlEventTouchUpInside);
        button->setFrame(frame);
    };
    // Button frames are in the strip's own turned coordinates, so x runs along the long side of
    // the screen. The first button spans 25 to 90, and a gap of 25 puts the next at 115.
    addButton("复制", "复制链接", 0, {25, 0, 65, 99}, [](HostViewController& self, ui::Control&) { self.pasteUrl(); });
    addButton("微信", "微信", wechatShareTag, {115, 0, 65, 99},
              [](HostViewController& self, ui::Control& sender) { self.doShareWithSender(sender); });
}

void HostViewController::setupAlertView() {
    auto screen = environment().screen.bounds();
    // The offsets are half of 270 and half of 104.5, which centres the box. Inside it, the 60.5
    // point title and the 44 point buttons add up to the full height, so a change to one needs a
    // change to the others.
    alertView->setFrame({screen.size.width / 2 - 135, screen.size.height / 2 - 52.25, 270, 104.5});
    alertView->setHidden(true);
    alertView->setBackgroundColor(ui::Color::white());
    alertView->setClipsToBounds(true);
    alertView->layer().cornerRadius = 10;
    alertView->setTransform(quarterTurn);
    view()->addSubview(alertView);

    auto title = ui::Label::create({0, 0, 270, 60.5});
    title->setText("确认要结束直播？");
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setFont(ui::Font::named("SFUIText-Semibold", 17).value_or(ui::Font::boldSystem(17)));
    alertView->addSubview(title);

    std::weak_ptr<HostViewController> weak = sharedHost();
    // Takes a member function pointer so both buttons share one weak handler; a tap after the
    // controller is gone does nothing.
    auto makeButton = [&](ui::Rect frame, const char* text, void (HostViewController::*action)()) {
        auto button = ui::Button::create(frame);
        button->setTitle(text, ui::ControlStateNormal);
        button->setTitleColor(ui::Color(0.11, 0.68, 0.92, 1), ui::ControlStateNormal);
        button->setBackgroundImage(colorGenerateImage(ui::Color::white()), ui::ControlStateNormal);
        button->setBackgroundImage(colorGenerateImage(ui::Color(0.9, 0.9, 0.9, 1)), ui::ControlStateHighlighted);
        button->addTarget(
            [weak, action](ui::Control&) {
                if (auto self = weak.lock()) (self.get()->*action)();
            },
            ui::ControlEventTouchUpInside);
        alertView->addSubview(button);
    };
    makeButton({0, 60.5, 135, 44}, "取消", &HostViewController::clickCancelButton);
    makeButton({135, 60.5, 135, 44}, "确定", &HostViewController::clickYESButton);
    const ui::Color separator(0.8, 0.8, 0.8, 0.5);
    for (ui::Rect frame : {ui::Rect{135, 60.5, 1, 44}, ui::Rect{0, 60.5, 270, 1}}) {
        auto line = ui::View::create(frame);
        line->setBackgroundColor(separator);
        alertView->addSubview(line);
    }
}

// Prepares the title, description, logo and link that later shares read. Missing values turn into
// empty strings: a host "A" in an app named "B" gives "A正在B直播", and without a host name the title
// starts at "正在".
void HostViewController::composeShareData() {
    auto& bundle = environment().bundle;
    std::string displayName = bundle.infoString("CFBundleDisplayName").value_or("");
    std::string bundleSiteId = bundle.infoString("QVSiteId").value_or("");
    auto host = room ? room->host : nullptr;
    auto share = std::make_shared<ShareSite>();
    share->shareTitle = (host && host->name ? *host->name : "") + "正在" + displayName + "直播";
    share->shareDescr = "大家快来一起看";
    share->shareLogoUrl = host && host->avatarURL ? host->avatarURL->absoluteString() : "";
    shareSite = share;
    // The parts are joined as they are, so siteUrl() has to end with a slash. The site in the link
    // is the bundle's QVSiteId, while status reports use the siteId member.
    shareUrl = configService().siteUrl() + "app/live/" + bundleSiteId + "/scene/" + streamName + "/chatroom";
}

// The current page's address stands in until composeShareData has set shareUrl.
std::string HostViewController::getShareUrl() const { return shareUrl ? *shareUrl : pluginService().currentPageURL(); }

void HostViewController::pasteUrl() {
    ui::Pasteboard::general().setString(getShareUrl());
    showTextInWindow(environment().application, "复制成功");
}

void HostViewController::doShareWithSender(ui::Control& sender) {
    // The tag is read now because the logo may arrive later, when the reference to the button can
    // no longer be relied on.
    const long tag = sender.tag();
    std::weak_ptr<HostViewController> weak = sharedHost();
    auto share = [weak, tag](const std::shared_ptr<ui::Image>& image) {
        auto self = weak.lock();
        if (!self) return;
        // Failed downloads and logos without a web address arrive here as null and are replaced by
        // the app icon, so sharing goes on without the avatar.
        self->startShareWithSender(tag, self->makeShareMessage(image ? image : ui::Image::named("AppIcon60x60")));
    };
    const std::string logo = shareSite ? shareSite->shareLogoUrl : "";
    // An empty logo fails this test too, so a host without an avatar skips the download.
    if (!logo.starts_with("http")) {
        share(nullptr);
        return;
    }
    environment().images.fetch(
        logo, [share](std::shared_ptr<ui::Image> image) { share(image); },
        [share](const std::string&) { share(nullptr); });
}

// The link is filled in even without a shareSite, in which case title and description keep their
// defaults. The thumbnail is encoded at JPEG quality 0.1.
kits::ShareKit::ShareMessage HostViewController::makeShareMessage(const std::shared_ptr<ui::Image>& image) const {
    kits::ShareKit::ShareMessage msg;
    if (shareSite) {
        msg.title = shareSite->shareTitle;
        msg.description = shareSite->shareDescr;
    }
    msg.url = getShareUrl();
    if (image) msg.thumbnail = image->jpegData(0.1);
    return msg;
}

// Tags other than wechatShareTag are ignored. The result handlers capture the application and not
// the controller, so the outcome can still be shown after this screen has gone; the application
// must outlive them.
void HostViewController::startShareWithSender(long tag, kits::ShareKit::ShareMessage msg) {
    if (tag != wechatShareTag) return;
    auto& application = environment().application;
    environment().shareKit.shareToWechatSession(
        std::move(msg),
        [&application](const kits::ShareKit::ShareMessage&) { showTextInWindow(application, "分享成功"); },
        [&application](const kits::ShareKit::ShareMessage&, kits::ShareKit::Error) {
            showTextInWindow(application, "分享失败");
        });
}

void HostViewController::touchesBegan(const ui::TouchSet&) { shareViewBg->setHidden(true); }

void HostViewController::setCaptureCfg() {
    if (!kit) return;
    kit->setCameraPosition(media::CameraPosition::back);
    kit->setVideoOrientation(3);  // landscape right
    kit->setOutputPixelFormat(media::pixelFormat32BGRA);
    kit->setCapturePixelFormat(media::pixelFormat32BGRA);
    kit->setVideoProcessingCallback([](const ui::Image&) {});
    kit->setAudioProcessingCallback([](const float*, int) {});
    kit->setInterruptHandler([](bool) {});
}

void HostViewController::setStreamerCfg() {
    if (kit) defaultStramCfg();
}

// Uses kit without checking it, so it must be reached through setStreamerCfg, which does.
void HostViewController::defaultStramCfg() {
    auto& streamer = kit->streamerBase();
    streamer.setVideoCodec(media::VideoCodec::h264);
    // The bitrate starts at 800 and is bounded by 1000 above and 0 below.
    streamer.setVideoInitBitrate(800);
    streamer.setVideoMaxBitrate(1000);
    streamer.setVideoMinBitrate(0);
    streamer.setAudioBitrate(48);
    streamer.setShouldEnableStatistics(true);
    streamer.setVideoFps(15);
    streamer.setLogCallback([](const std::string& message) { foundation::Console::print(message); });
    streamer.setRecordStateCallback([](media::RecordState state) {
        foundation::Console::print("旁路录制状态======" + std::to_string(static_cast<int>(state)));
    });
    streamer.setStreamStateCallback([](media::StreamState state) {
        foundation::Console::print("推流状态======" + std::to_string(static_cast<int>(state)));
    });
}

void HostViewController::startPushStream() {
    if (!kit) return;
    std::optional<std::string> url;
    // An address that is missing or does not parse is passed on as nullopt; startStream is called
    // either way.
    if (room && room->pushURL && foundation::Url::parse(*room->pushURL)) url = room->pushURL;
    kit->streamerBase().startStream(url);
}

// All four steps are timed from this call and not from each other: "3" shows at once, "2" after
// one second, "1" after two, "GO" after three, and the broadcast starts after four.
void HostViewController::startLiveCountdown() {
    auto label = startLiveTimerLabel;
    label->setText("3");
    label->setTextColor(ui::Color::white());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(pingFang(80));
    label->layer().shadowColor = ui::Color(0, 0, 0, 0.5);
    label->layer().shadowOffset = {0, 1};
    label->setTransform(quarterTurn);
    auto bounds = view()->bounds();
    // The label is a 200 point square around the centre, so the quarter turn does not change the
    // area it covers.
    label->setFrame({bounds.size.width / 2 - 100, bounds.size.height / 2 - 100, 200, 200});
    view()->addSubview(label);

    // The steps hold the screen until they have run.
    auto self = sharedHost();
    auto& queue = environment().mainQueue;
    queue.postAfterSeconds(1, [self] { self->startLiveTimerLabel->setText("2"); });
    queue.postAfterSeconds(2, [self] { self->startLiveTimerLabel->setText("1"); });
    queue.postAfterSeconds(3, [self] { self->startLiveTimerLabel->setText("GO"); });
    queue.postAfterSeconds(4, [self] {
        // The host may have ended the broadcast during the countdown, and a late start would
        // report it as streaming again.
        if (!self->ended_) self->startLive();
    });
}

// Runs its body at most once, since live_ is never reset here. The first status goes out directly
// because the repeating timer fires only after a full interval.
void HostViewController::startLive() {
    if (live_ || ended_) return;
    live_ = true;
    startLiveTimerLabel->setHidden(true);
    std::weak_ptr<HostViewController> weak = sharedHost();
    timer = environment().mainQueue.scheduleTimer(dispatch::seconds(heartbeatSeconds), true, [weak](dispatch::Timer&) {
        if (auto self = weak.lock()) self->timerAction();
    });
    sendStreamStatusToServer(StreamStatus::isStreaming);
    startSegment();
}

void HostViewController::timerAction() { sendStreamStatusToServer(StreamStatus::isStreaming); }

void HostViewController::sendStreamStatusToServer(StreamStatus status) {
    // The server's numbering is one above the enum's, so reordering StreamStatus would change what
    // is reported.
    auto value = static_cast<std::int64_t>(status) + 1;
    // The handlers capture nothing, so a reply may arrive after the controller is gone. A failed
    // report is only logged; while live, the next heartbeat sends the status again.
    UpdateStreamStatusRequest::create(
        siteId, streamName, value,
        [](const foundation::Json& reply) { foundation::Console::print("直播状态 " + reply.rawString()); },
        [](const std::string& failure) { foundation::Console::print("直播状态 " + failure); })
        ->send();
}

// The number of paths so far is the new segment's index: 0 for the first, 1 after one return from
// the background. The path must therefore be added after the name is made.
void HostViewController::startSegment() {
    auto folder = foundation::Sandbox::documents();
    auto path = RecordingSegments::segmentPath(folder, streamName, pathArray.size());
    // Returning here leaves segmentOpen_ false, so nothing is counted for this segment and a trip
    // to the background does not try to reopen it.
    if (!path) {
        foundation::Console::print("no recording: the stream name cannot name a file");
        return;
    }
    std::error_code error;
    // This overload reports failure through error instead of throwing, and a folder that already
    // exists is not a failure.
    std::filesystem::create_directories(folder, error);
    if (kit) kit->streamerBase().startBypassRecord(foundation::fileUrlString(*path));
    pathArray.push_back(*path);
    segmentOpen_ = true;
}

// Clearing the flag before adding makes each segment count once: if tempLeaveLive has counted it,
// a later clickYESButton adds nothing.
void HostViewController::countOpenSegment() {
    if (!segmentOpen_) return;
    segmentOpen_ = false;
    double seconds = kit ? kit->streamerBase().bypassRecordDuration() : 0;
    liveTotalTime += RecordingSegments::wholeSeconds(seconds);
}

void HostViewController::tempLeaveLive() {
    if (kit) kit->appEnterBackground();
    // During the countdown no segment is open, so awayFromSegment_ stays false and the return
    // leaves the first segment to startLive.
    if (segmentOpen_) {
        countOpenSegment();
        awayFromSegment_ = true;
    }
    sendStreamStatusToServer(StreamStatus::tempLeave);
}

void HostViewController::comeBackLive() {
    // Only a return from the background opens a new segment: an interruption that never
    // went to the background keeps the running one, and during the countdown the live
    // start opens segment 0 itself. The new segment opens before capture resumes, so no
    // picture taken after the return lands in the segment already counted.
    if (awayFromSegment_ && !ended_) {
        // Reset so that the next activation opens another segment only after another trip to the
        // background with a segment open.
        awayFromSegment_ = false;
        startSegment();
    }
    if (kit) kit->appBecomeActive();
    sendStreamStatusToServer(StreamStatus::isStreaming);
}

// Reached from the end confirmation and from app termination. ended_ is set first, so whichever
// comes second does nothing, and stopping the timer keeps a heartbeat from reporting the stream as
// live after the stop status.
void HostViewController::stopStreaming() {
    if (ended_) return;
    ended_ = true;
    if (kit) {
        kit->streamerBase().stopStream();
        kit->streamerBase().stopBypassRecord();
    }
    sendStreamStatusToServer(StreamStatus::stopStreaming);
    if (timer) timer->invalidate();
}

// Only asks for confirmation; the broadcast goes on until clickYESButton.
void HostViewController::terminateLive() { alertView->setHidden(false); }

void HostViewController::switchCamera() {
    if (kit) kit->switchCamera();
}

void HostViewController::shareLive() { shareViewBg->setHidden(false); }

// Shows the newcomer at once if there is room, then asks for the member list in any case. With
// four ids a new one becomes the fifth; with five, or when the id is already there, the array
// stays as it is.
void HostViewController::addNewMemberToHeaderWithUserId(std::optional<std::string> userId) {
    auto& audience = headerVC()->audienceList()->audienceArray;
    if (userId && audience.size() < 5 && std::find(audience.begin(), audience.end(), *userId) == audience.end()) {
        audience.push_back(*userId);
        headerVC()->updatCollectionViewWidth();
    }
    requestMemberList();
}

void HostViewController::removeMemberFromHeaderWithUserId(std::optional<std::string> userId) {
    auto& audience = headerVC()->audienceList()->audienceArray;
    // A missing id is treated like one that is not found, so nothing is erased but the list is
    // still requested.
    auto found = userId ? std::find(audience.begin(), audience.end(), *userId) : audience.end();
    if (found != audience.end()) {
        audience.erase(found);
        headerVC()->updatCollectionViewWidth();
    }
    requestMemberList();
}

void HostViewController::requestMemberList() { headerVC()->loadMemberList(); }

void HostViewController::clickCancelButton() { alertView->setHidden(true); }

void HostViewController::clickYESButton() {
    // A broadcast ends once: the confirmation stays open under the end screen, and a second
    // tap on it reports nothing and pushes no second end screen.
    if (ended_) return;
    stopStreaming();
    interactionVC()->sendLeaveMessageMethod();
    if (timer) timer->invalidate();
    // Has to come before the end screen is created, because liveTotalTime is passed to it and
    // would otherwise lack the last segment.
    countOpenSegment();
    auto navigation = navigationController();
    // Without a navigation controller the broadcast has still ended; there is just no end screen
    // to push.
    if (!navigation) return;
    // The picture the header shows: the host's own once loaded, else its placeholder.
    std::shared_ptr<const ui::Image> avatar = headerVC()->hostView()->avatarImageView()->image();
    if (!avatar) avatar = ui::Image::named("小头像");
    navigation->pushViewController(
        handOn(HostEndController::create(avatar, liveTitle, siteId, streamName, liveTotalTime, pathArray)), true);
}

void HostViewController::viewWillAppear(bool animated) {
    AppViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(true);
        // With the swipe back turned off, the host cannot leave a running broadcast by accident.
        if (auto gesture = navigation->interactivePopGestureRecognizer()) gesture->setEnabled(false);
    }
    if (auto window = mainWindow(environment().application)) window->setWindowLevel(windowLevelStatusBar);
    // Two appearances without a disappearance between them would otherwise register every handler
    // twice and report each change twice. The bar, gesture and window level above are set on every
    // appearance.
    if (observing_) return;
    observing_ = true;
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<HostViewController> weak = sharedHost();
    // The handlers hold the controller weakly, and passing this as the observer lets one
    // removeObserver call drop all three.
    auto observe = [&](const char* name, void (HostViewController::*action)()) {
        center.addObserver(
            name,
            [weak, action](const foundation::Notification&) {
                if (auto self = weak.lock()) (self.get()->*action)();
            },
            this);
    };
    observe(ui::Application::willTerminateNotification, &HostViewController::stopStreaming);
    observe(ui::Application::didEnterBackgroundNotification, &HostViewController::tempLeaveLive);
    // Activation also follows interruptions that never reached the background, which is why
    // comeBackLive checks awayFromSegment_.
    observe(ui::Application::didBecomeActiveNotification, &HostViewController::comeBackLive);
}

// Undoes what viewWillAppear set, so the next screen gets its navigation bar, swipe back and
// normal window level. While this screen is covered, app notifications no longer reach it;
// clearing observing_ lets the next appearance register again.
void HostViewController::viewWillDisappear(bool animated) {
    AppViewController::viewWillDisappear(animated);
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false);
        if (auto gesture = navigation->interactivePopGestureRecognizer()) gesture->setEnabled(true);
    }
    if (auto window = mainWindow(environment().application)) window->setWindowLevel(windowLevelNormal);
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    observing_ = false;
}

}  // namespace QVSite
