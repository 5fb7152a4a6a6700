#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/Site/AppViewController.h"
#include "QVSite/Host/RecordingUploadObserver.h"
#include "QVSite/Host/RecordingUploadService.h"
#include "ui/controllers/AlertAction.h"
#include "ui/controls/Button.h"
#include "ui/graphics/Image.h"
#include "ui/views/ImageView.h"
#include "ui/views/Label.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/ProgressHUD.h"

namespace QVSite {

// The screen after a broadcast: the host's picture over a blurred copy of it, the title,
// the duration, the viewer and comment counts, and the recording's size. Its recording
// service owns the recording files from the screen's creation; the screen starts the upload
// for replay when the host asks, shows how it goes, and has every recording file deleted
// when the host goes back to the room list.
class HostEndController : public AppViewController, public RecordingUploadObserver {
public:
    static constexpr double avatarSide = 80;
    static constexpr double buttonHeight = 52;

    HostEndController(std::shared_ptr<const ui::Image> avatarImage, std::string liveTitle, std::string siteId,
                      std::string streamName, std::int64_t videoDuration, std::vector<std::string> PathArray);
    static std::shared_ptr<HostEndController> create(std::shared_ptr<const ui::Image> avatarImage,
                                                     std::string liveTitle, std::string siteId, std::string streamName,
                                                     std::int64_t videoDuration, std::vector<std::string> PathArray) {
        return std::make_shared<HostEndController>(std::move(avatarImage), std::move(liveTitle), std::move(siteId),
                                                   std::move(streamName), videoDuration, std::move(PathArray));
    }

    std::string className() const override { return "HostEndController"; }

    // Fields.
    std::shared_ptr<const ui::Image> avatarImage;
    std::string liveTitle;
    std::string siteId;
    std::string streamName;
    std::int64_t videoDuration = 0;

    // The recording's files and their way to the replay.
    const std::shared_ptr<RecordingUploadService>& uploadService() const { return uploadService_; }

    // Built on first use.
    std::shared_ptr<ui::ImageView> avatarImageView();
    std::shared_ptr<ui::Label> titleLabel();
    std::shared_ptr<ui::Label> timeLabel();
    std::shared_ptr<ui::Label> memberCountLabel();
    std::shared_ptr<ui::Label> commentCountLabel();
    std::shared_ptr<ui::Button> uploadButton();
    std::shared_ptr<ui::Label> fileSizeLabel();
    std::shared_ptr<ui::Button> returnButton();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    virtual void loadEndInfo();
    virtual void setupEndViews();
    virtual void uploadVideo();
    void returnListViewWithButton(ui::Button& button);

    // RecordingUploadObserver
    void recordingUploadStarted() override;
    void recordingUploadProgress(std::int64_t bytesWritten, std::int64_t totalBytesWritten,
                                 std::int64_t totalBytesExpected) override;
    void recordingStored() override;
    void recordingUploadFinished() override;
    void recordingUploadFailed(const std::string& videoUrl) override;

    // Shows the share written on the upload's HUD.
    void updateUploadProgress(std::int64_t bytesWritten, std::int64_t totalBytesWritten,
                              std::int64_t totalBytesExpected, const std::shared_ptr<ui::ProgressHUD>& hud);
    // videoUrl is empty when the file itself was not stored.
    void showUploadFailedAlert(const std::string& videoUrl);
    void retryUpload(const std::string& videoUrl);
    void showUploadSucceededAlert();

    // "直播时长 hh:mm:ss", whole days dropped.
    static std::string durationText(std::int64_t seconds);
    // "(文件大小m.kkkMB)" in decimal megabytes, truncated.
    static std::string fileSizeText(std::uint64_t bytes);
    // The text of the upload HUD at a percentage.
    static std::string progressText(std::int64_t percent);

private:
    std::shared_ptr<ui::Label> makeLabel(double size, bool shadow) const;
    std::shared_ptr<ui::View> makeBlurredBackground() const;
    void hideUploadHud();
    void leaveToList();
    void presentAlert(std::optional<std::string> title, const std::string& message,
                      std::vector<std::shared_ptr<ui::AlertAction>> actions);
    std::shared_ptr<HostEndController> sharedEnd() {
        return std::static_pointer_cast<HostEndController>(shared_from_this());
    }

    std::shared_ptr<ui::ImageView> avatarImageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> memberCountLabel_;
    std::shared_ptr<ui::Label> commentCountLabel_;
    std::shared_ptr<ui::Button> uploadButton_;
    std::shared_ptr<ui::Label> fileSizeLabel_;
    std::shared_ptr<ui::Button> returnButton_;
    std::weak_ptr<ui::NavigationController> shownIn_;
    std::shared_ptr<RecordingUploadService> uploadService_;
    // Shown while the file goes to the storage.
    std::shared_ptr<ui::ProgressHUD> uploadHud_;
};

}  // namespace QVSite
