#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "QVSite/Site/AppViewController.h"
#include "QVSite/Audience/AudienceInteractionVC.h"
#include "QVSite/Audience/audienceInteractionDelegate.h"
#include "QVSite/Live/LiveRoom.h"
#include "QVSite/Live/LiveUser.h"
#include "QVSite/Live/Header/LiveHeaderViewController.h"
#include "dispatch/MainQueue.h"
#include "foundation/NotificationCenter.h"
#include "kits/Reachability.h"
#include "media/MoviePlayer.h"
#include "ui/controls/Button.h"
#include "ui/views/Constraints.h"
#include "ui/views/Label.h"
#include "ui/views/ScrollView.h"
#include "ui/controls/TextField.h"
#include "ui/views/View.h"

namespace ui {
class Screen;
}

namespace QVSite {

// Where the watching screen puts its parts on a device screen of the given bounds.
struct AudienceLayout {
    ui::Rect playerFrame;  // a 16:9 box under the navigation bar
    ui::Rect headerFrame;
    ui::Rect headerFullScreenFrame;
    ui::Rect fullScreenButtonFrame;
    ui::Rect fullScreenButtonFullScreenFrame;
    ui::Rect timeLabelFrame;
    ui::Rect timeLabelFullScreenFrame;
    static constexpr double tabBarHeight = 40;
    static constexpr double tabButtonWidth = 80;
    static constexpr double inputBarHeight = 56;

    static AudienceLayout forScreen(const ui::Screen& screen);
};

// The visitor's watching screen: the live stream (status 1) or the recorded replay under the
// room header, the chat and introduction pages, the input field of a live room, and full
// screen. A live room plays by itself; any other room waits for the replay button, and its
// time label counts the replay's seconds on the main queue's clock.
class AudienceViewController : public AppViewController,
                               public audienceInteractionDelegate,
                               public ui::ScrollViewDelegate,
                               public ui::TextFieldDelegate {
public:
    // Characters a visitor may send at once.
    static constexpr std::size_t messageLimit = 100;

    // The parts are laid out for the screen as it is now.
    AudienceViewController(std::shared_ptr<LiveRoom> room, std::shared_ptr<LiveUser> user, const ui::Screen& screen);
    static std::shared_ptr<AudienceViewController> create(std::shared_ptr<LiveRoom> room,
                                                          std::shared_ptr<LiveUser> user, const ui::Screen& screen) {
        return std::make_shared<AudienceViewController>(std::move(room), std::move(user), screen);
    }
    ~AudienceViewController() override;
    std::string className() const override { return "AudienceViewController"; }

    // Fields.
    std::shared_ptr<LiveRoom> room;
    std::shared_ptr<LiveUser> user;  // the member watching
    // The frames of the parts, for the device's screen as it was when this screen was made.
    const AudienceLayout layout;
    const std::shared_ptr<AudienceInteractionVC>& interactionVC();
    const std::shared_ptr<LiveHeaderViewController>& headerVC();
    const std::shared_ptr<media::MoviePlayer>& player();
    const std::shared_ptr<ui::Button>& fullScreenButton();
    const std::shared_ptr<ui::Button>& chatButton();
    const std::shared_ptr<ui::Button>& introButton();
    const std::shared_ptr<ui::View>& blueLineView();
    const std::shared_ptr<ui::ScrollView>& containerScrollView();
    const std::shared_ptr<ui::TextField>& sendMessageTextField();
    const std::shared_ptr<ui::Label>& textNumber();
    const std::shared_ptr<ui::View>& liveEndView();
    const std::shared_ptr<ui::View>& videoEndView();
    const std::shared_ptr<ui::Label>& timeLabel();
    std::int64_t timeInterval = 0;  // the seconds the time label shows
    std::shared_ptr<ui::ConstraintGroup> textFieldBottomContraintGroup;
    bool isFullScreen() const { return isFullScreen_; }
    std::shared_ptr<kits::Reachability> reachability;
    ui::Rect blueLineViewFrame{20, AudienceLayout::tabBarHeight - 2, AudienceLayout::tabButtonWidth, 2};
    std::shared_ptr<dispatch::Timer> timer;  // the replay clock

    // The introduction page's footer, hidden when the site has the ad removed.
    const std::shared_ptr<ui::Label>& footerLabel() const { return footerLabel_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void touchesBegan(const ui::TouchSet& touches) override;

    // Set-up steps of view loading, in their order.
    void setupNavigationBar();
    void setupPlayer();
    void setupHeader();
    void setupContent();
    void setupFullScreenButton();
    void setupInputField();
    void setupLiveEndView();
    void setupReplayView();
    void judgeNetWork();

    std::string defaultLiveTitle() const;
    void updateTimeLabel();
    void reloadMemberCount();

    // Actions.
    void back();
    void clickReplayButton();
    void setupTimer();
    void timerAction();
    void moviePlayBackStateDidChange();

    // What the chat panel tells the screen.
    void terminateLive() override;
    void shareLive() override;
    void addNewMemberToHeaderWithUserId(const std::string& userId) override;
    void removeMemberFromHeaderWithUserId(const std::string& userId) override;

    // Pages, input and full screen.
    void clickButtonsViewWithSender(ui::Button& sender);
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void fullScreenSwitch();
    void keyboardWillShow(const foundation::Notification& notification);
    void keyboardWillHide(const foundation::Notification& notification);
    void hideKeyboard();
    bool shouldChangeCharactersInRange(ui::TextField& field, ui::TextRange range,
                                       const std::string& replacement) override;
    // The Send key as the field reports it: the same as a typed line break.
    bool textFieldShouldReturn(ui::TextField& field) override;
    void textFeildValueDidChangedWithTextField(ui::TextField& field);

private:
    std::shared_ptr<AudienceViewController> sharedAudience() {
        return std::static_pointer_cast<AudienceViewController>(shared_from_this());
    }
    // Moves the input field's bottom up by `lift` with the keyboard's animation.
    void followKeyboard(const foundation::Notification& notification, double lift);
    void stopClock();
    void buildIntroductionPage(const std::shared_ptr<ui::View>& page, ui::Size size);
    void checkRemoveAd();

    // Hands the field's text to the chat panel unless it is over the limit.
    void sendFieldText(ui::TextField& field);

    std::shared_ptr<AudienceInteractionVC> interactionVC_;
    std::shared_ptr<LiveHeaderViewController> headerVC_;
    std::shared_ptr<media::MoviePlayer> player_;
    std::shared_ptr<ui::Button> fullScreenButton_;
    std::shared_ptr<ui::Button> chatButton_;
    std::shared_ptr<ui::Button> introButton_;
    std::shared_ptr<ui::View> blueLineView_;
    std::shared_ptr<ui::ScrollView> containerScrollView_;
    std::shared_ptr<ui::TextField> sendMessageTextField_;
    std::shared_ptr<ui::Label> textNumber_;
    std::shared_ptr<ui::View> liveEndView_;
    std::shared_ptr<ui::View> videoEndView_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> footerLabel_;
    bool isFullScreen_ = false;
};

}  // namespace QVSite
