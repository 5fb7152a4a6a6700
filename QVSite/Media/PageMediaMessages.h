#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QVSite/Media/PageMediaUploadService.h"
#include "QVSite/Site/PageMessageHandler.h"
#include "QVSite/Media/PhotoGallery.h"
#include "kits/AudioRecorderControllerDelegate.h"
#include "kits/MediaPickerController.h"
#include "kits/PhotoPickerControllerDelegate.h"
#include "ui/controllers/ViewController.h"

namespace QVSite {

// "record", "videoOperate" and "pictureOperate": the recorder, the video choice and the
// picture picker that pages ask for, presented by the screen; what the member recorded or
// picked goes to the upload service.
class PageMediaMessages : public PageMessageHandler,
                          public kits::PhotoPickerControllerDelegate,
                          public kits::MediaPickerControllerDelegate,
                          public kits::AudioRecorderControllerDelegate,
                          public std::enable_shared_from_this<PageMediaMessages> {
public:
    // The longest voice recording a page gets, in seconds.
    static constexpr double maximumRecordingSeconds = 60;

    // screen presents the pickers (held weakly); gallery shows the chosen pictures.
    PageMediaMessages(std::weak_ptr<ui::ViewController> screen, std::shared_ptr<PageMediaUploadService> uploads,
                      std::shared_ptr<PhotoGallery> gallery)
        : screen_(std::move(screen)), uploads_(std::move(uploads)), gallery_(std::move(gallery)) {}
    static std::shared_ptr<PageMediaMessages> create(std::weak_ptr<ui::ViewController> screen,
                                                     std::shared_ptr<PageMediaUploadService> uploads,
                                                     std::shared_ptr<PhotoGallery> gallery) {
        return std::make_shared<PageMediaMessages>(std::move(screen), std::move(uploads), std::move(gallery));
    }

    void chooseAudio();
    void chooseVideo();
    void videoPicker(kits::MediaPickerController::SourceType type);
    void choosePhoto();
    // PageMessageHandler: "record", "videoOperate", "pictureOperate".
    std::vector<PageMessage::Name> pageMessages() const override {
        return {PageMessage::Name::record, PageMessage::Name::videoOperate, PageMessage::Name::pictureOperate};
    }
    void handlePageMessage(PageMessage::Name name, const foundation::Json& body) override;

    // kits::AudioRecorderControllerDelegate
    void audioRecorderControllerDidFinish(kits::AudioRecorderController& recorder, const std::string& path) override;
    void audioRecorderControllerDidCancel(kits::AudioRecorderController& recorder) override;
    // kits::MediaPickerControllerDelegate (a cancel is left to the picker)
    void mediaPickerControllerDidFinishPicking(kits::MediaPickerController& picker,
                                               const kits::MediaInfo& info) override;
    // kits::PhotoPickerControllerDelegate
    void photoPickerControllerDidFinishPicking(kits::PhotoPickerController& picker,
                                               const kits::PickedPictures& pictures) override;
    void photoPickerControllerDidCancel(kits::PhotoPickerController& picker) override;
    // The stack of chosen pictures opens them in the gallery, over the picker.
    void photoPickerControllerDidTapStack(kits::PhotoPickerController& picker,
                                          const kits::PickedPictures& pictures) override;

private:
    void present(std::shared_ptr<ui::ViewController> controller);

    std::weak_ptr<ui::ViewController> screen_;
    std::shared_ptr<PageMediaUploadService> uploads_;
    std::shared_ptr<PhotoGallery> gallery_;
};

}  // namespace QVSite
