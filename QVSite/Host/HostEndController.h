#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/AppViewController.h"
#include "cloud/ObjectStorageResult.h"
#include "foundation/Json.h"
#include "media/SegmentJoiner.h"
#include "media/SegmentJoinerDelegate.h"
#include "ui/AlertAction.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/ProgressHUD.h"

namespace QVSite {

// The screen after a broadcast: the host's picture over a blurred copy of it, the title,
// the duration, the viewer and comment counts, and the recording's size. It owns the
// recording files from its creation: it joins several segments into one file, uploads
// that file for replay when the host asks, registers its address with the platform, and
// deletes every recording file when the host goes back to the room list.
class HostEndController : public AppViewController, public media::SegmentJoinerDelegate {
public:
    static constexpr double avatarSide = 80;
    static constexpr double buttonHeight = 52;
    // Larger recordings go up in parts.
    static constexpr std::uint64_t multipartThreshold = 20'000'000;
    static constexpr const char* storageRegion = "tj";
    static constexpr const char* storageBucket = "video";

    // The object-storage account of the uploads: the build's setting; tests may change it.
    static std::string storageAccountId;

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
    // The one file that stands for the whole recording: the only segment, or the joined file.
    std::optional<std::string> filePath;
    // All segments together, counted once at creation.
    std::uint64_t fileSize = 0;
    // True once the object storage has taken the recording.
    bool didUpload = false;
    std::int64_t videoDuration = 0;
    std::vector<std::string> PathArray;
    std::shared_ptr<media::SegmentJoiner> concator;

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
    virtual void deleteRecordings();
    virtual void mergeVideo();
    void returnListViewWithButton(ui::Button& button);

    // The joiner's reports.
    void joinFailed(int code, const std::string& message) override;
    void joinFinished(const std::string& fileUrl) override;
    void joinProgress(double fraction) override;

    // The steps of an upload.
    void uploadRecording(const foundation::Json& reply, const std::shared_ptr<ui::ProgressHUD>& hud);
    void signFailed(const std::string& failure, const std::shared_ptr<ui::ProgressHUD>& hud);
    void updateUploadProgress(std::int64_t bytesWritten, std::int64_t totalBytesWritten,
                              std::int64_t totalBytesExpected, const std::shared_ptr<ui::ProgressHUD>& hud);
    void handleUploadResult(const std::optional<cloud::ObjectStorageResult>& result,
                            const std::shared_ptr<ui::ProgressHUD>& hud);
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

    // From a tap on the upload button until the platform has answered the report (or a step failed).
    bool isUploading() const { return uploading_; }
    // Whether the platform has accepted the replay's address.
    bool replayRegistered() const { return replayRegistered_; }
    // Whether any segment file is there to upload.
    bool hasRecording() const;

private:
    std::shared_ptr<ui::Label> makeLabel(double size, bool shadow) const;
    std::shared_ptr<ui::View> makeBlurredBackground() const;
    void sendReplayAddress(const std::string& videoUrl);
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
    bool uploading_ = false;
    bool replayRegistered_ = false;
};

}  // namespace QVSite
