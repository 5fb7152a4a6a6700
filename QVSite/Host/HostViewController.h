#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/Site/AppViewController.h"
#include "QVSite/Host/HostInteractionDelegate.h"
#include "QVSite/Host/HostInteractionVC.h"
#include "QVSite/Live/LiveRoom.h"
#include "QVSite/Live/LiveUser.h"
#include "QVSite/Live/Header/LiveHeaderViewController.h"
#include "QVSite/Share/ShareSite.h"
#include "dispatch/MainQueue.h"
#include "foundation/NotificationCenter.h"
#include "kits/ShareKit.h"
#include "media/StreamingKit.h"
#include "ui/views/Label.h"
#include "ui/views/View.h"

namespace QVSite {

// The host's broadcasting screen: camera preview and RTMP push from the moment the view
// loads, a countdown, then the live phase with its status reports to the platform (1 at
// the start, every 60 s and after a return from the background; 3 in the background; 2 at
// the end) and the local recording in MP4 segments, one per stretch of foreground time.
class HostViewController : public AppViewController, public HostInteractionDelegate {
public:
    // What the platform hears; the value sent is the position plus one.
    enum class StreamStatus { isStreaming, stopStreaming, tempLeave };

    static constexpr double heartbeatSeconds = 60.0;

    HostViewController(std::shared_ptr<LiveRoom> room, std::shared_ptr<LiveUser> user, std::string siteId,
                       std::string streamName, std::string liveTitle);
    static std::shared_ptr<HostViewController> create(std::shared_ptr<LiveRoom> room, std::shared_ptr<LiveUser> user,
                                                      std::string siteId, std::string streamName,
                                                      std::string liveTitle) {
        return std::make_shared<HostViewController>(std::move(room), std::move(user), std::move(siteId),
                                                    std::move(streamName), std::move(liveTitle));
    }
    ~HostViewController() override;

    std::string className() const override { return "HostViewController"; }

    // Fields.
    std::shared_ptr<LiveUser> user;
    std::string liveTitle;
    std::shared_ptr<media::StreamingKit> kit;  // none: every use of the kit is skipped
    std::string siteId;
    std::string streamName;
    std::shared_ptr<dispatch::Timer> timer;
    std::shared_ptr<LiveRoom> room;
    std::shared_ptr<ui::Label> startLiveTimerLabel;
    std::shared_ptr<ui::View> playerView;
    std::shared_ptr<ui::View> shareViewBg;
    std::shared_ptr<ShareSite> shareSite;
    std::optional<std::string> shareUrl;
    std::shared_ptr<ui::View> alertView;
    std::vector<std::string> pathArray;
    std::int64_t liveTotalTime = 0;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void setCaptureCfg();
    void setStreamerCfg();
    void defaultStramCfg();
    void startPushStream();
    void startLiveCountdown();
    void startLive();
    void timerAction();
    void sendStreamStatusToServer(StreamStatus status);

    // Application state.
    void tempLeaveLive();
    void comeBackLive();
    void stopStreaming();

    // The chat panel and the room header over the picture, made on first use.
    const std::shared_ptr<HostInteractionVC>& interactionVC();
    const std::shared_ptr<LiveHeaderViewController>& headerVC();
    void setupInteractionView();
    void setupHeaderView();

    // The chat panel's requests.
    void terminateLive() override;
    void switchCamera() override;
    void shareLive() override;
    // The header's audience strip keeps up to five distinct ids; the viewer count is asked anew each time.
    void addNewMemberToHeaderWithUserId(std::optional<std::string> userId) override;
    void removeMemberFromHeaderWithUserId(std::optional<std::string> userId) override;

    // The end confirmation's buttons.
    void clickCancelButton();
    void clickYESButton();

    // The overlays and the share data.
    void setupShareView();
    void setupAlertView();
    void composeShareData();
    void touchesBegan(const ui::TouchSet& touches) override;
    // Taps on the share panel stop here, so they do not hide it.
    void shareViewBgMethod() {}
    // shareUrl, else the address of the web page in front.
    std::string getShareUrl() const;
    void pasteUrl();
    // Shares the link to a WeChat chat (the button with tag 1), with the logo as its picture.
    void doShareWithSender(ui::Control& sender);
    kits::ShareKit::ShareMessage makeShareMessage(const std::shared_ptr<ui::Image>& image) const;
    void startShareWithSender(long tag, kits::ShareKit::ShareMessage msg);
    static constexpr long wechatShareTag = 1;

    // Whether the host has confirmed the end (or the application is ending).
    bool hasEnded() const { return ended_; }

private:
    // Starts the next segment, numbered with the count of pathArray.
    void startSegment();
    // Adds the open segment's whole seconds to liveTotalTime, once per segment.
    void countOpenSegment();
    std::shared_ptr<HostViewController> sharedHost() {
        return std::static_pointer_cast<HostViewController>(shared_from_this());
    }

    void requestMemberList();

    std::shared_ptr<HostInteractionVC> interactionVC_;
    std::shared_ptr<LiveHeaderViewController> headerVC_;
    bool live_ = false;
    bool ended_ = false;
    bool segmentOpen_ = false;      // a segment records and its seconds are not counted yet
    bool awayFromSegment_ = false;  // the background closed the last segment
    bool observing_ = false;
};

}  // namespace QVSite
