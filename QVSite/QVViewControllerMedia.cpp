// The site screen's page media: the recorder, the video choice and the picture picker that
// pages ask for with "record", "videoOperate" and "pictureOperate", the uploads of what the
// member recorded or picked, and the page callbacks that report them.
#include "QVSite/ConfigService.h"
#include "QVSite/HUDExtensions.h"
#include "QVSite/PluginService.h"
#include "QVSite/QVViewController.h"
#include "dispatch/MainQueue.h"
#include "foundation/Url.h"
#include "kits/AudioRecorderController.h"
#include "kits/PhotoPickerController.h"
#include "ui/AlertController.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Toolbar.h"

namespace QVSite {

namespace {

// Uploads through the member's access token and reports to the screen that asked, which the
// upload keeps alive until then.
void upload(std::shared_ptr<QVViewController> screen, const std::string& mimeType,
            std::shared_ptr<const ui::Image> picture, const std::string& fileURL, PageCallback::UploadStep step) {
    // The token has to arrive before the upload can start, so the two calls are nested. Everything
    // is captured by value because either callback may run after this function has returned.
    // Callers fill in one source only: recordings and videos pass a null picture with a file URL,
    // pictures pass an empty URL.
    PluginService::shared().withAccessToken([screen, mimeType, picture, fileURL, step](const std::string& token) {
        ConfigService::shared().uploadFile(
            token, [screen, step](const std::string& result, bool) { screen->deliverUploadResult(result, step); },
            mimeType, picture, fileURL);
    });
}

}  // namespace

std::string QVViewController::fileUrlForPath(const std::string& path) {
    return "file://" + foundation::percentEncode(path, foundation::CharacterSet::pathAllowed);
}

// Returns as soon as the recorder is presented. The outcome comes later through the delegate
// methods below, which also have to dismiss the recorder.
void QVViewController::chooseAudio() {
    auto recorder = kits::AudioRecorderController::create();
    recorder->setDelegate(std::static_pointer_cast<kits::AudioRecorderControllerDelegate>(sharedSiteScreen()));
    recorder->setMaximumRecordDuration(maximumRecordingSeconds);
    recorder->setAllowCropping(true);
    recorder->setBarStyle(kits::BarStyle::blackTranslucent);
    auto navigation = ui::NavigationController::create(recorder);
    navigation->setToolbarHidden(false);
    navigation->toolbar()->setTranslucent(true);
    navigation->navigationBar()->setTranslucent(true);
    // Again, now that the recorder sits in its navigation controller.
    recorder->setBarStyle(kits::BarStyle::blackTranslucent);
    present(navigation, true);
}

void QVViewController::audioRecorderControllerDidFinish(kits::AudioRecorderController& recorder,
                                                        const std::string& path) {
    // The completion runs after this method has returned, so it holds the screen strongly and
    // keeps its own copy of the path.
    auto self = sharedSiteScreen();
    // The upload starts once the recorder is gone.
    recorder.dismiss(true, [self, path] { self->uploadAudio(fileUrlForPath(path)); });
}

void QVViewController::audioRecorderControllerDidCancel(kits::AudioRecorderController& recorder) {
    recorder.dismiss(true);
}

// Takes a URL string, not a bare path; audioRecorderControllerDidFinish converts it first. A
// string that does not parse ends here, before a token is requested.
void QVViewController::uploadAudio(const std::string& filePath) {
    if (!foundation::Url::parse(filePath)) return;
    upload(sharedSiteScreen(), audioMimeType, nullptr, filePath, PageCallback::recordStep);
}

// Both choices lead to videoPicker and differ only in the source type. The cancel action has an
// empty handler, so it starts nothing.
void QVViewController::chooseVideo() {
    auto sheet = ui::AlertController::create(std::nullopt, std::nullopt, ui::AlertController::Style::ActionSheet);
    auto self = sharedSiteScreen();
    using Source = kits::MediaPickerController::SourceType;
    sheet->addAction(ui::AlertAction::create("拍摄", ui::AlertAction::Style::Default,
                                             [self](const ui::AlertAction&) { self->videoPicker(Source::camera); }));
    sheet->addAction(
        ui::AlertAction::create("选取相册", ui::AlertAction::Style::Default,
                                [self](const ui::AlertAction&) { self->videoPicker(Source::photoLibrary); }));
    sheet->addAction(ui::AlertAction::create("取消", ui::AlertAction::Style::Cancel, {}));
    present(sheet, true);
}

void QVViewController::videoPicker(kits::MediaPickerController::SourceType type) {
    auto picker = kits::MediaPickerController::create();
    picker->setSourceType(type);
    picker->setDelegate(std::static_pointer_cast<kits::MediaPickerControllerDelegate>(sharedSiteScreen()));
    // Limited to movies, since uploadPickedVideo sends whatever comes back under the video MIME
    // type.
    picker->setMediaTypes({kits::MediaPickerController::movieType});
    present(picker, true);
}

void QVViewController::mediaPickerControllerDidFinishPicking(kits::MediaPickerController& picker,
                                                             const kits::MediaInfo& info) {
    uploadPickedVideo(picker, info);
}

void QVViewController::uploadPickedVideo(kits::MediaPickerController& picker, const kits::MediaInfo& info) {
    // Unlike the recorder's case, the upload does not wait for the dismissal to end; the info is
    // read within this same call.
    picker.dismiss(true);
    auto media = info.find(kits::MediaPickerController::mediaURLKey);
    // The test for a missing entry must come first, because media->second may not be read when the
    // lookup found nothing.
    if (media == info.end() || !foundation::Url::parse(media->second)) return;
    upload(sharedSiteScreen(), videoMimeType, nullptr, media->second, PageCallback::videoStep);
}

void QVViewController::choosePhoto() {
    auto picker = kits::PhotoPickerController::create();
    picker->setDelegate(std::static_pointer_cast<kits::PhotoPickerControllerDelegate>(sharedSiteScreen()));
    // Only the first chosen picture is uploaded.
    picker->setMaxImagesCount(1);
    present(picker, true);
}

void QVViewController::photoPickerControllerDidFinishPicking(kits::PhotoPickerController& picker,
                                                             const kits::PickedPictures& pictures) {
    // "完成" with nothing chosen is a cancel: nothing to upload.
    if (!pictures.empty()) uploadPickedPicture(pictures.front());
    // Runs for an empty choice too, so the picker closes either way. An upload already started
    // shares ownership of the picture and does not need the picker.
    picker.dismiss(true);
}

void QVViewController::photoPickerControllerDidCancel(kits::PhotoPickerController& picker) { picker.dismiss(true); }

void QVViewController::photoPickerControllerDidTapStack(kits::PhotoPickerController& picker,
                                                        const kits::PickedPictures& pictures) {
    std::vector<std::shared_ptr<ui::Image>> images;
    // The gallery takes pointers to non-const images, so constness is cast away here. The pointers
    // share the picked pictures; no image data is copied.
    for (const auto& picture : pictures) images.push_back(std::const_pointer_cast<ui::Image>(picture));
    // The picker is passed as the presenter, which puts the gallery above it. There are no URLs,
    // and it opens at the first picture.
    showPhotoGallery(picker, images, {}, 0);
}

void QVViewController::uploadPickedPicture(std::shared_ptr<const ui::Image> picture) {
    upload(sharedSiteScreen(), FileUploader::imageMimeType, std::move(picture), "", PageCallback::pictureStep);
}

// Result and step are copied into the queued block, as the caller's references may be gone by the
// time it runs.
void QVViewController::deliverUploadResult(const std::string& result, const PageCallback::UploadStep& step) {
    auto self = sharedSiteScreen();
    dispatch::async([self, result, step] { self->sendUploadCallback(result, step); });
}

// Touches the web view and the window, so it belongs on the main queue; deliverUploadResult brings
// it there.
void QVViewController::sendUploadCallback(const std::string& result, const PageCallback::UploadStep& step) {
    // An empty optional means there is no script for this result, and the member sees the step's
    // failure text instead of the page being called.
    if (auto script = PageCallback::uploadScript(step, result)) {
        webView()->evaluateJavaScript(*script);
    } else {
        showTextInWindow(std::string(step.failureText));
    }
}

}  // namespace QVSite
