/*
 * Runs the screen a host sees after a broadcast: it shows the duration and audience figures,
 * offers to upload the recording for replay and leads back to the list. Accessors create the views
 * on first use, setupEndViews places them, and viewDidLoad fills them from the constructor's
 * values and a GetLiveEndInfo request. RecordingUploadService does the upload and reports back
 * through the recording methods, which drive the progress HUD and the alerts. Callbacks that need
 * the controller hold it weakly, so they do nothing once it is gone.
 */
#include "QVSite/Host/HostEndController.h"

#include <cstdio>

#include "QVSite/Chrome/ColorExtensions.h"
#include "QVSite/Live/ViewerCount.h"
#include "QVSite/Networking/GetLiveEndInfo.h"
#include "foundation/Console.h"
#include "ui/controllers/AlertController.h"
#include "ui/views/Constraints.h"
#include "ui/text/Font.h"
#include "ui/controllers/NavigationController.h"

namespace QVSite {

namespace {

// Falls back to the system font at the same size when the named font cannot be had.
ui::Font pingFang(double size) { return ui::Font::named("PingFangSC-Regular", size).value_or(ui::Font::system(size)); }

// The rule gets no size here; setupEndViews constrains it to 80 by 0.5.
std::shared_ptr<ui::View> makeRule() {
    auto rule = ui::View::create();
    rule->setBackgroundColor(initWithHex(0xFFFFFF, 0.4));
    return rule;
}

}  // namespace

// The parameters share their names with the members and are moved from, so the upload service is
// built from this->siteId and this->streamName; the bare names would mean the emptied parameters.
// This relies on the class declaring uploadService_ after those two members, because members are
// initialised in declaration order. The recording paths go to the service and are not kept here.
HostEndController::HostEndController(std::shared_ptr<const ui::Image> avatarImage, std::string liveTitle,
                                     std::string siteId, std::string streamName, std::int64_t videoDuration,
                                     std::vector<std::string> PathArray)
    : avatarImage(std::move(avatarImage)),
      liveTitle(std::move(liveTitle)),
      siteId(std::move(siteId)),
      streamName(std::move(streamName)),
      videoDuration(videoDuration),
      uploadService_(
          RecordingUploadService::create(this->siteId, this->streamName, videoDuration, std::move(PathArray))) {}

// --- Views -----------------------------------------------------------------------

std::shared_ptr<ui::Label> HostEndController::makeLabel(double size, bool shadow) const {
    auto label = ui::Label::create();
    label->setFont(pingFang(size));
    label->setTextColor(initWithHex(0xFFFFFF));
    // The shadow lifts white text off the blurred picture. The file size label goes without one,
    // as it lies on the upload button.
    if (shadow) {
        label->setShadowColor(initWithHex(0x000000, 0.5));
        label->setShadowOffset({0, 1});
    }
    return label;
}

std::shared_ptr<ui::ImageView> HostEndController::avatarImageView() {
    // Built on the first call and reused afterwards, so setupEndViews and viewWillAppear reach the
    // same view. The other view accessors work the same way.
    if (!avatarImageView_) {
        auto imageView = ui::ImageView::create(ui::Rect{145.5, 92, avatarSide, avatarSide});
        // A radius of half the side turns the square into a circle, and masking cuts the picture
        // to it. The constraints in setupEndViews keep width and height equal, without which the
        // shape would be off.
        imageView->layer().cornerRadius = avatarSide / 2;
        imageView->layer().masksToBounds = true;
        imageView->setClipsToBounds(true);
        imageView->layer().borderWidth = 1;
        imageView->layer().borderColor = ui::Color::white();
        avatarImageView_ = imageView;
    }
    return avatarImageView_;
}

std::shared_ptr<ui::Label> HostEndController::titleLabel() {
    if (!titleLabel_) titleLabel_ = makeLabel(16, true);
    return titleLabel_;
}

std::shared_ptr<ui::Label> HostEndController::timeLabel() {
    if (!timeLabel_) {
        timeLabel_ = makeLabel(16, true);
        // Placeholder until viewDidLoad writes the real duration.
        timeLabel_->setText("直播时长 00:00");
    }
    return timeLabel_;
}

std::shared_ptr<ui::Label> HostEndController::memberCountLabel() {
    if (!memberCountLabel_) {
        memberCountLabel_ = makeLabel(18, true);
        // Stays at 0 until the end info arrives, and also if that request fails.
        memberCountLabel_->setText("0");
    }
    return memberCountLabel_;
}

std::shared_ptr<ui::Label> HostEndController::commentCountLabel() {
    if (!commentCountLabel_) {
        commentCountLabel_ = makeLabel(18, true);
        commentCountLabel_->setText("0");
    }
    return commentCountLabel_;
}

std::shared_ptr<ui::Label> HostEndController::fileSizeLabel() {
    if (!fileSizeLabel_) {
        fileSizeLabel_ = makeLabel(12, false);
        // Replaced by loadEndInfo while the view is loading.
        fileSizeLabel_->setText("(文件大小0M)");
    }
    return fileSizeLabel_;
}

std::shared_ptr<ui::Button> HostEndController::uploadButton() {
    if (!uploadButton_) {
        auto button = ui::Button::create();
        button->setBackgroundImage(colorGenerateImage(initWithHex(0x68AEFF)), ui::ControlStateNormal);
        button->setBackgroundImage(colorGenerateImage(initWithHex(0x3290FE)), ui::ControlStateHighlighted);
        button->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
        button->setTitle("上传视频可回放", ui::ControlStateNormal);
        // The title sits above the size text.
        button->setTitleEdgeInsets({-10, 0, 10, 0});
        // Half the height rounds both ends fully; masking makes the background images follow that
        // outline.
        button->layer().cornerRadius = buttonHeight / 2;
        button->layer().masksToBounds = true;
        button->titleLabel()->setFont(pingFang(18));
        // The controller owns the button and the button owns its handler, so a strong capture
        // would keep both alive for good.
        std::weak_ptr<HostEndController> weak = sharedEnd();
        button->addTarget(
            [weak](ui::Control&) {
                if (auto self = weak.lock()) self->uploadVideo();
            },
            ui::ControlEventTouchUpInside);
        uploadButton_ = button;
    }
    return uploadButton_;
}

std::shared_ptr<ui::Button> HostEndController::returnButton() {
    if (!returnButton_) {
        auto button = ui::Button::create();
        button->setBackgroundImage(colorGenerateImage(initWithHex(0x333333, 0.5)), ui::ControlStateNormal);
        button->setBackgroundImage(colorGenerateImage(initWithHex(0x333333, 0.7)), ui::ControlStateHighlighted);
        button->setTitleColor(initWithHex(0x68AEFF), ui::ControlStateNormal);
        button->setTitleColor(initWithHex(0x3290FE), ui::ControlStateHighlighted);
        button->setTitle("返回列表页", ui::ControlStateNormal);
        button->layer().cornerRadius = buttonHeight / 2;
        button->layer().masksToBounds = true;
        button->titleLabel()->setFont(pingFang(18));
        button->layer().borderWidth = 1;
        // Matches the normal title colour. The border has no per-state setting here, so
        // returnListViewWithButton updates it by hand.
        button->layer().borderColor = initWithHex(0x68AEFF);
        std::weak_ptr<HostEndController> weak = sharedEnd();
        button->addTarget(
            [weak](ui::Control& control) {
                // The handler is attached to this button alone, so the control it receives is a
                // ui::Button and the cast holds.
                if (auto self = weak.lock()) self->returnListViewWithButton(static_cast<ui::Button&>(control));
            },
            ui::ControlEventTouchUpInside);
        returnButton_ = button;
    }
    return returnButton_;
}

std::shared_ptr<ui::View> HostEndController::makeBlurredBackground() const {
    auto imageView = ui::ImageView::create();
    // Without an avatar, or when blurring yields nothing, the plain dark colour is used instead.
    auto blurred = avatarImage ? avatarImage->gaussianBlur(5) : nullptr;
    if (blurred)
        imageView->setImage(blurred);
    else
        imageView->setBackgroundColor(initWithHex(0x333333));  // keeps the white texts readable
    // Filling the screen at the picture's own proportions can push it past the edges, hence the
    // clipping.
    imageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView->setClipsToBounds(true);
    return imageView;
}

void HostEndController::setupEndViews() {
    auto root = view();
    auto background = makeBlurredBackground();
    auto shade = ui::View::create();
    shade->setBackgroundColor(initWithHex(0x000000, 0.5));
    auto endLabel = makeLabel(20, true);
    endLabel->setText("直播结束");
    auto leftRule = makeRule();
    auto rightRule = makeRule();
    auto viewerCaption = makeLabel(12, true);
    viewerCaption->setText("观看人数");
    auto commentCaption = makeLabel(12, true);
    commentCaption->setText("评论数");
    auto avatar = avatarImageView();
    auto upload = uploadButton();

    // Later subviews lie over earlier ones: the picture first, the shade above it, then the
    // contents, with the file size label after the button it sits on. They must be added before
    // the constraints below, which refer to the superview and to sibling views.
    for (const std::shared_ptr<ui::View>& subview : std::initializer_list<std::shared_ptr<ui::View>>{
             background, shade, avatar, titleLabel(), endLabel, leftRule, rightRule, timeLabel(), memberCountLabel(),
             viewerCaption, commentCountLabel(), commentCaption, upload, fileSizeLabel(), returnButton()})
        root->addSubview(subview);

    for (const auto& cover : {background, shade})
        ui::Constraints::make(cover, [](ui::ConstraintMaker& make) { make.edges().equalToSuperview(); });
    ui::Constraints::make(avatar, [avatar](ui::ConstraintMaker& make) {
        make.top().equalToSuperview().offset(92);
        make.centerX().equalToSuperview();
        make.width().equalTo(avatarSide);
        // Height follows width, so changing the side in one place keeps the avatar square.
        make.height().equalTo(avatar, ui::LayoutAttribute::Width);
    });
    ui::Constraints::make(titleLabel(), [avatar](ui::ConstraintMaker& make) {
        make.top().equalTo(avatar, ui::LayoutAttribute::Bottom).offset(14.5);
        make.centerX().equalTo(avatar, ui::LayoutAttribute::CenterX);
    });
    ui::Constraints::make(endLabel, [avatar](ui::ConstraintMaker& make) {
        // Measured from the avatar and not from the title, so the title's height does not move it.
        // The tops of the two labels are 78.5 - 14.5 = 64 apart.
        make.top().equalTo(avatar, ui::LayoutAttribute::Bottom).offset(78.5);
        make.centerX().equalTo(avatar, ui::LayoutAttribute::CenterX);
    });
    ui::Constraints::make(leftRule, [endLabel](ui::ConstraintMaker& make) {
        make.width().equalTo(80);
        make.height().equalTo(0.5);
        // The rules hang on the label's edges, 8 away on either side, and so move outwards if its
        // text gets wider. The offset is negative here because it points left.
        make.right().equalTo(endLabel, ui::LayoutAttribute::Left).offset(-8);
        make.centerY().equalTo(endLabel, ui::LayoutAttribute::CenterY);
    });
    ui::Constraints::make(rightRule, [endLabel](ui::ConstraintMaker& make) {
        make.width().equalTo(80);
        make.height().equalTo(0.5);
        make.left().equalTo(endLabel, ui::LayoutAttribute::Right).offset(8);
        make.centerY().equalTo(endLabel, ui::LayoutAttribute::CenterY);
    });
    ui::Constraints::make(timeLabel(), [endLabel](ui::ConstraintMaker& make) {
        make.top().equalTo(endLabel, ui::LayoutAttribute::Bottom).offset(14);
        make.centerX().equalTo(endLabel, ui::LayoutAttribute::CenterX);
    });
    // A count above its caption, centred under a rule.
    auto placeCount = [](const std::shared_ptr<ui::View>& count, const std::shared_ptr<ui::View>& caption,
                         const std::shared_ptr<ui::View>& rule) {
        ui::Constraints::make(count, [rule](ui::ConstraintMaker& make) {
            make.top().equalTo(rule, ui::LayoutAttribute::Bottom).offset(73.5);
            // The rule's centre defines the column: viewers under the left one, comments under the
            // right one.
            make.centerX().equalTo(rule, ui::LayoutAttribute::CenterX);
        });
        ui::Constraints::make(caption, [count, rule](ui::ConstraintMaker& make) {
            make.top().equalTo(count, ui::LayoutAttribute::Bottom).offset(4);
            make.centerX().equalTo(rule, ui::LayoutAttribute::CenterX);
        });
    };
    placeCount(memberCountLabel(), viewerCaption, leftRule);
    placeCount(commentCountLabel(), commentCaption, rightRule);
    ui::Constraints::make(upload, [viewerCaption](ui::ConstraintMaker& make) {
        // Hung on the viewer caption alone; the comment caption has the same font and offsets, so
        // both end at the same height.
        make.top().equalTo(viewerCaption, ui::LayoutAttribute::Bottom).offset(20);
        make.centerX().equalToSuperview();
        make.width().equalTo(220);
        make.height().equalTo(buttonHeight);
    });
    ui::Constraints::make(fileSizeLabel(), [upload](ui::ConstraintMaker& make) {
        make.centerX().equalToSuperview();
        // Places the size text inside the button, 5 above its lower edge, in the space the
        // button's title insets leave free.
        make.bottom().equalTo(upload, ui::LayoutAttribute::Bottom).offset(-5);
    });
    ui::Constraints::make(returnButton(), [upload](ui::ConstraintMaker& make) {
        make.top().equalTo(upload, ui::LayoutAttribute::Bottom).offset(20);
        make.centerX().equalToSuperview();
        make.width().equalTo(220);
        make.height().equalTo(buttonHeight);
    });
}

// --- Life cycle ------------------------------------------------------------------

void HostEndController::viewDidLoad() {
    AppViewController::viewDidLoad();
    // Comes first because the calls below write into the labels and would otherwise be filling
    // views not yet on screen.
    setupEndViews();
    timeLabel()->setText(durationText(videoDuration));
    titleLabel()->setText(liveTitle);
    loadEndInfo();
    // Set before prepare(), so that anything reported from then on has a receiver. The controller
    // owns the service, and the weak pointer avoids a cycle between them.
    uploadService_->setObserver(std::weak_ptr<RecordingUploadObserver>(sharedEnd()));
    uploadService_->prepare();
}

void HostEndController::viewWillAppear(bool animated) {
    AppViewController::viewWillAppear(animated);
    avatarImageView()->setImage(avatarImage);
    // Kept for viewWillDisappear, which must show the bar again on this same navigation
    // controller.
    shownIn_ = navigationController();
    if (auto navigation = shownIn_.lock()) navigation->setNavigationBarHidden(true);
}

void HostEndController::viewWillDisappear(bool animated) {
    AppViewController::viewWillDisappear(animated);
    // A pop has already taken the screen off the stack by now: the bar comes back on the
    // stack it was hidden on.
    if (auto navigation = shownIn_.lock()) navigation->setNavigationBarHidden(false);
}

std::string HostEndController::durationText(std::int64_t seconds) {
    // Hours are counted within one day. 3725 seconds give 01:02:05, and 90000 seconds, a day and
    // an hour, give 01:00:00. The long long variables match the %lld in the format whatever type
    // std::int64_t is on the platform.
    long long hours = (seconds % 86400) / 3600;
    long long minutes = (seconds % 3600) / 60;
    long long rest = seconds % 60;
    char text[64];
    std::snprintf(text, sizeof text, "直播时长 %02lld:%02lld:%02lld", hours, minutes, rest);
    return text;
}

std::string HostEndController::fileSizeText(std::uint64_t bytes) {
    char thousandths[8];
    // Works in decimal megabytes with integers, cutting off instead of rounding: 12345678 bytes
    // give 12.345MB. The padding to three digits matters for small remainders, as 5004000 bytes
    // must read 5.004 and not 5.4.
    std::snprintf(thousandths, sizeof thousandths, "%03llu", static_cast<unsigned long long>((bytes / 1000) % 1000));
    return "(文件大小" + std::to_string(bytes / 1'000'000) + "." + thousandths + "MB)";
}

std::string HostEndController::progressText(std::int64_t percent) {
    return "直播视频上传中(" + std::to_string(percent) + "%)\n请耐心等待";
}

void HostEndController::loadEndInfo() {
    // The size comes from the upload service at hand, so it shows without waiting for the request
    // below.
    fileSizeLabel()->setText(fileSizeText(uploadService_->fileSize));
    std::weak_ptr<HostEndController> weak = sharedEnd();
    GetLiveEndInfo::create(
        siteId, streamName,
        [weak](const foundation::Json& reply) {
            // The reply can arrive after the host has left, in which case there is nothing to
            // update.
            auto self = weak.lock();
            if (!self) return;
            // The member count passes through viewersBesidesHost before it is shown, while the
            // message count is shown as it came.
            self->memberCountLabel()->setText(viewersBesidesHost(reply["memberCount"].integer()));
            self->commentCountLabel()->setText(std::to_string(reply["messageCount"].integer()));
        },
        [](const std::string& failure) { foundation::Console::print("直播统计 " + failure); })
        ->send();
}

// --- Leaving ---------------------------------------------------------------------

void HostEndController::returnListViewWithButton(ui::Button& button) {
    // Brings the border in line with the title colour of the same state.
    if (button.state() == ui::ControlStateNormal)
        button.layer().borderColor = initWithHex(0x68AEFF);
    else if (button.state() == ui::ControlStateHighlighted)
        button.layer().borderColor = initWithHex(0x3290FE);
    // Stored but not yet registered is still no replay: the host is asked as before any upload.
    if (uploadService_->replayRegistered()) {
        leaveToList();
        return;
    }
    std::weak_ptr<HostEndController> weak = sharedEnd();
    // Leaving now gives up the replay, so the host must confirm. Cancel has no handler and simply
    // keeps the screen open.
    presentAlert(std::nullopt, "确定返回列表页？此直播将不可回放",
                 {ui::AlertAction::create("确定", ui::AlertAction::Style::Default,
                                          [weak](const auto&) {
                                              if (auto self = weak.lock()) self->leaveToList();
                                          }),
                  ui::AlertAction::create("取消", ui::AlertAction::Style::Cancel)});
}

void HostEndController::leaveToList() {
    // Deletes the local recordings, after which there is nothing left to upload. This is reached
    // once the replay is registered, after the host confirms leaving without one, or from the
    // success alert.
    uploadService_->deleteRecordings();
    if (auto navigation = navigationController()) navigation->popToRootViewController(false);
}

void HostEndController::presentAlert(std::optional<std::string> title, const std::string& message,
                                     std::vector<std::shared_ptr<ui::AlertAction>> actions) {
    auto alert = ui::AlertController::create(std::move(title), message, ui::AlertController::Style::Alert);
    // The list was passed by value, so its actions can be moved into the alert. Callers without a
    // title pass nullopt and show the message alone.
    for (auto& action : actions) alert->addAction(std::move(action));
    present(alert, true);
}

// --- Upload ----------------------------------------------------------------------

void HostEndController::uploadVideo() {
    using Start = RecordingUploadService::Start;
    // The two running cases need no message, because recordingUploadStarted puts up the HUD. The
    // other two start nothing, so an alert tells the host why.
    switch (uploadService_->upload()) {
        case Start::started:
        case Start::alreadyRunning:
            break;
        case Start::nothingRecorded:
            presentAlert(std::nullopt, "本次直播没有录制到视频，无法上传回放",
                         {ui::AlertAction::create("确定", ui::AlertAction::Style::Default)});
            break;
        case Start::stillJoining:
            presentAlert("请稍等", "原视频正在处理中...",
                         {ui::AlertAction::create("确定", ui::AlertAction::Style::Default)});
            break;
    }
}

void HostEndController::recordingUploadStarted() {
    // A non-null uploadHud_ means progress is on display; recordingUploadProgress relies on that.
    uploadHud_ = ui::ProgressHUD::showHUDAddedTo(view(), true);
    uploadHud_->label()->setText(progressText(0));
    uploadHud_->label()->setTextAlignment(ui::TextAlignment::Center);
    // Zero lifts the line limit, which the line break in progressText needs.
    uploadHud_->label()->setNumberOfLines(0);
    uploadHud_->setProgress(0);
}

void HostEndController::recordingUploadProgress(std::int64_t bytesWritten, std::int64_t totalBytesWritten,
                                                std::int64_t totalBytesExpected) {
    // Progress that comes in after the HUD was hidden is dropped.
    if (uploadHud_) updateUploadProgress(bytesWritten, totalBytesWritten, totalBytesExpected, uploadHud_);
}

void HostEndController::updateUploadProgress(std::int64_t, std::int64_t totalBytesWritten,
                                             std::int64_t totalBytesExpected,
                                             const std::shared_ptr<ui::ProgressHUD>& hud) {
    // Without a positive total there is no ratio to show and the division below could be by zero,
    // so the last figures stay.
    if (totalBytesExpected <= 0) return;
    hud->setProgress(static_cast<double>(totalBytesWritten) / static_cast<double>(totalBytesExpected));
    // Multiplying before the integer division keeps the percentage: 3000000 of 8000000 bytes give
    // 37, while dividing first would give 0. The bar uses doubles and stands at 0.375.
    hud->label()->setText(progressText(totalBytesWritten * 100 / totalBytesExpected));
}

void HostEndController::hideUploadHud() {
    if (uploadHud_) uploadHud_->hide(true);
    // Clearing the pointer makes a repeated call harmless, as when recordingUploadFailed follows
    // recordingStored.
    uploadHud_ = nullptr;
}

// Storing ends the visible progress, but success is not announced until recordingUploadFinished.
void HostEndController::recordingStored() { hideUploadHud(); }

void HostEndController::recordingUploadFinished() { showUploadSucceededAlert(); }

void HostEndController::recordingUploadFailed(const std::string& videoUrl) {
    // The HUD goes first so that it does not remain behind the alert.
    hideUploadHud();
    showUploadFailedAlert(videoUrl);
}

void HostEndController::showUploadFailedAlert(const std::string& videoUrl) {
    std::weak_ptr<HostEndController> weak = sharedEnd();
    presentAlert(std::nullopt, "直播录像上传失败，是否重新上传？",
                 {ui::AlertAction::create("确定", ui::AlertAction::Style::Default,
                                          [weak, videoUrl](const auto&) {
                                              if (auto self = weak.lock()) self->retryUpload(videoUrl);
                                          }),
                  ui::AlertAction::create("取消", ui::AlertAction::Style::Cancel)});
}

void HostEndController::retryUpload(const std::string& videoUrl) {
    // An empty address starts the whole upload again, with the same checks and alerts as the
    // button. With an address at hand just that address is sent again, which spares the host a
    // second transfer of the video.
    if (videoUrl.empty())
        uploadVideo();
    else
        uploadService_->sendReplayAddress(videoUrl);
}

void HostEndController::showUploadSucceededAlert() {
    std::weak_ptr<HostEndController> weak = sharedEnd();
    // The alert has a single action, so acknowledging it deletes the local recordings and returns
    // to the list.
    presentAlert(std::nullopt, "直播视频上传成功！稍后可观看回放",
                 {ui::AlertAction::create("确定", ui::AlertAction::Style::Default, [weak](const auto&) {
                     if (auto self = weak.lock()) self->leaveToList();
                 })});
}

}  // namespace QVSite
