/*
 * Turns three page messages into system-like pickers and hands what they deliver to the upload
 * service. A message is matched by name alone, its body unused, and the matching method builds a
 * controller, makes this object its delegate and presents it through the weakly held screen. The
 * delegate callbacks then close the controller and pass on a file URL or a picture. Because
 * delegates and button actions are built with shared_from_this, the object must already be owned
 * by a shared_ptr when a choice is opened.
 */
#include "QVSite/Media/PageMediaMessages.h"

#include "foundation/Url.h"
#include "kits/AudioRecorderController.h"
#include "kits/PhotoPickerController.h"
#include "ui/controllers/AlertController.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Toolbar.h"

namespace QVSite {

// A name outside the three this handler registers for falls to the default and does nothing.
void PageMediaMessages::handlePageMessage(PageMessage::Name name, const foundation::Json&) {
    switch (name) {
        case PageMessage::Name::record:
            chooseAudio();
            break;
        case PageMessage::Name::videoOperate:
            chooseVideo();
            break;
        case PageMessage::Name::pictureOperate:
            choosePhoto();
            break;
        default:
            break;
    }
}

// When the screen is already gone, the lock fails and the controller is dropped without being
// shown, so callers need no check of their own.
void PageMediaMessages::present(std::shared_ptr<ui::ViewController> controller) {
    if (auto screen = screen_.lock()) screen->present(std::move(controller), true);
}

void PageMediaMessages::chooseAudio() {
    auto recorder = kits::AudioRecorderController::create();
    recorder->setDelegate(std::static_pointer_cast<kits::AudioRecorderControllerDelegate>(shared_from_this()));
    recorder->setMaximumRecordDuration(maximumRecordingSeconds);
    recorder->setAllowCropping(true);
    recorder->setBarStyle(kits::BarStyle::blackTranslucent);
    // The recorder is wrapped so that it gets the navigation bar and the toolbar, which is then
    // explicitly unhidden; the wrapper is what gets presented.
    auto navigation = ui::NavigationController::create(recorder);
    navigation->setToolbarHidden(false);
    navigation->toolbar()->setTranslucent(true);
    navigation->navigationBar()->setTranslucent(true);
    // Again, now that the recorder sits in its navigation controller.
    recorder->setBarStyle(kits::BarStyle::blackTranslucent);
    present(navigation);
}

void PageMediaMessages::audioRecorderControllerDidFinish(kits::AudioRecorderController& recorder,
                                                         const std::string& path) {
    // The upload starts once the recorder is gone; the screen waits for it.
    auto screen = screen_.lock();
    // The completion captures copies of the service pointer and the path, not this object, so the
    // upload does not depend on this handler surviving the dismissal. The recorder gives a plain
    // path, while uploadAudio wants a URL, hence the conversion.
    auto uploads = uploads_;
    recorder.dismiss(true, [screen, uploads, path] { uploads->uploadAudio(foundation::fileUrlString(path)); });
}

void PageMediaMessages::audioRecorderControllerDidCancel(kits::AudioRecorderController& recorder) {
    recorder.dismiss(true);
}

void PageMediaMessages::chooseVideo() {
    auto sheet = ui::AlertController::create(std::nullopt, std::nullopt, ui::AlertController::Style::ActionSheet);
    // Both source actions hold this object strongly, so a choice still reaches it if nothing else
    // owns it by then.
    auto self = shared_from_this();
    using Source = kits::MediaPickerController::SourceType;
    sheet->addAction(ui::AlertAction::create("拍摄", ui::AlertAction::Style::Default,
                                             [self](const ui::AlertAction&) { self->videoPicker(Source::camera); }));
    sheet->addAction(
        ui::AlertAction::create("选取相册", ui::AlertAction::Style::Default,
                                [self](const ui::AlertAction&) { self->videoPicker(Source::photoLibrary); }));
    sheet->addAction(ui::AlertAction::create("取消", ui::AlertAction::Style::Cancel, {}));
    present(sheet);
}

void PageMediaMessages::videoPicker(kits::MediaPickerController::SourceType type) {
    auto picker = kits::MediaPickerController::create();
    picker->setSourceType(type);
    picker->setDelegate(std::static_pointer_cast<kits::MediaPickerControllerDelegate>(shared_from_this()));
    picker->setMediaTypes({kits::MediaPickerController::movieType});
    present(picker);
}

void PageMediaMessages::mediaPickerControllerDidFinishPicking(kits::MediaPickerController& picker,
                                                              const kits::MediaInfo& info) {
    // Dismissed before the result is examined, so the picker closes even when it brings no media
    // URL and nothing is uploaded.
    picker.dismiss(true);
    auto media = info.find(kits::MediaPickerController::mediaURLKey);
    if (media == info.end()) return;
    uploads_->uploadVideo(media->second);
}

void PageMediaMessages::choosePhoto() {
    auto picker = kits::PhotoPickerController::create();
    picker->setDelegate(std::static_pointer_cast<kits::PhotoPickerControllerDelegate>(shared_from_this()));
    // Only the first chosen picture is uploaded.
    picker->setMaxImagesCount(1);
    // A tap on the stack of chosen pictures comes back through the same delegate and leaves this
    // picker open.
    present(picker);
}

void PageMediaMessages::photoPickerControllerDidFinishPicking(kits::PhotoPickerController& picker,
                                                              const kits::PickedPictures& pictures) {
    // "完成" with nothing chosen is a cancel: nothing to upload.
    if (!pictures.empty()) uploads_->uploadPicture(pictures.front());
    picker.dismiss(true);
}

void PageMediaMessages::photoPickerControllerDidCancel(kits::PhotoPickerController& picker) { picker.dismiss(true); }

void PageMediaMessages::photoPickerControllerDidTapStack(kits::PhotoPickerController& picker,
                                                         const kits::PickedPictures& pictures) {
    // The gallery takes pointers to mutable images, so constness is cast away; the images are
    // shared, not copied, and must not be altered through these pointers. The picker itself
    // presents the gallery, which opens at index 0.
    std::vector<std::shared_ptr<ui::Image>> images;
    for (const auto& picture : pictures) images.push_back(std::const_pointer_cast<ui::Image>(picture));
    gallery_->showPhotoGallery(picker, images, {}, 0);
}

}  // namespace QVSite
