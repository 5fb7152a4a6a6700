/*
 * Runs a site page's requests for pictures, movies and recordings from the posted message to the
 * answer in the page's callback. Posting a message brings up a picker, a sheet or the recorder, a
 * driver class operates it, and the fake platform takes the upload and gives back an address or a
 * failure. The flow helpers in the fixture class are shared by the success tests and the table of
 * server failures, while the cancel table leaves each screen before anything is sent. Transitions
 * have to settle before the next screen is looked up, and the tests wait for an upload to arrive
 * before reading its parts.
 */
#include <functional>

#include "PageMediaTest.h"
#include "QVSite/App/Hosts.h"
#include "kits/GalleryViewController.h"
#include "media/MovieWriter.h"
#include "support/AudioRecorderDriver.h"
#include "support/MediaPickerDriver.h"
#include "support/PhotoPickerDriver.h"
#include "ui/controllers/AlertController.h"
#include "ui/controllers/Toolbar.h"

using namespace QVSite;
using pagemedia::PageMediaTest;
using testsupport::AudioRecorderDriver;
using testsupport::FakeUploadApi;
using testsupport::MediaPickerDriver;
using testsupport::PhotoPickerDriver;

namespace {

// The helpers return values, so they check with EXPECT, because ASSERT works only in void
// functions. A failed check therefore doesn't stop them, and what may be null or empty afterwards
// is guarded by hand.
class PageMediaFlowTest : public PageMediaTest {
protected:
    // "pictureOperate": a photo with the camera, then "完成". Answers the picture sent.
    std::shared_ptr<const ui::Image> uploadPhoto() {
        EXPECT_TRUE(post("pictureOperate"));
        EXPECT_TRUE(PhotoPickerDriver::takePhoto());
        settle();
        // The selection is read while the picker is still up, since the caller later encodes this
        // same picture to compare it with the uploaded bytes.
        auto chosen = PhotoPickerDriver::shown()->selectedPictures();
        EXPECT_EQ(chosen.size(), 1u);
        EXPECT_TRUE(PhotoPickerDriver::done());
        settle();
        // An empty selection has only been recorded as a failure above, so front() must not be
        // reached with it; the caller gets null instead.
        return chosen.empty() ? nullptr : chosen.front();
    }
    // "videoOperate", "选取相册" and the library's movie. Answers the movie's path.
    std::string uploadLibraryMovie() {
        // The space and the Chinese characters make the path differ from its percent-encoded form,
        // so confusing a path with a URL along the way would miss the file.
        auto path = (home.path() / "家庭 clip.mp4").string();
        media::MovieWriter::Settings settings;
        settings.seconds = 1;
        EXPECT_EQ(media::MovieWriter::write(path, settings), "");
        kits::PhotoLibrary::shared().addMovie(path);
        EXPECT_TRUE(post("videoOperate"));
        auto sheet = std::dynamic_pointer_cast<ui::AlertController>(ui::Probe::keyWindow().presentedViewController());
        // The cast gives null when something other than a sheet is presented, and the check in
        // front of tapAction turns that into a failed expectation instead of a crash.
        EXPECT_TRUE(sheet && sheet->tapAction("选取相册"));
        settle();
        auto picker = MediaPickerDriver::shown();
        EXPECT_TRUE(picker && picker->sourceType() == kits::MediaPickerController::SourceType::photoLibrary &&
                    picker->mediaTypes() == std::vector<std::string>{kits::MediaPickerController::movieType});
        // SetUp empties the photo library, so index 0 is the movie added above.
        EXPECT_TRUE(MediaPickerDriver::chooseMovie(0));
        settle();
        return path;
    }
    // "record": three seconds into a folder whose name has a space and Chinese, then "完成".
    // Answers the recording's path.
    std::string uploadRecording() {
        EXPECT_TRUE(post("record"));
        auto recorder = AudioRecorderDriver::shown();
        // Without a recorder the steps below would dereference null; the empty path goes back with
        // the failure already recorded by the caller's own checks or the lines above.
        if (!recorder) return "";
        // The folder has to be set before recording starts, as that is when the file gets its
        // place.
        recorder->setRecordingDirectory(home.path() / "语音 备忘");
        EXPECT_TRUE(AudioRecorderDriver::record(*clock, 3));
        EXPECT_TRUE(AudioRecorderDriver::stop());
        auto path = recorder->recordingPath().value_or("");
        EXPECT_TRUE(AudioRecorderDriver::done());
        settle();
        return path;
    }
    // Passes with more uploads than asked for too, so a test that must rule out a second upload
    // also checks uploadRequests().
    bool waitForUploads(size_t count) {
        return waitFor([&] { return uploads->uploads().size() >= count; });
    }
    // Counts what has arrived at the upload path, answered or not. A held request counts as well,
    // which lets a test wait for an upload that is still running.
    size_t uploadRequests() const {
        size_t count = 0;
        for (const auto& request : fixture->platform().requests()) count += request.path == FakeUploadApi::path;
        return count;
    }
};

}  // namespace

TEST_F(PageMediaFlowTest, APictureTakenInThePickerReachesThePlatformAndThePage) {
    auto picture = uploadPhoto();
    ASSERT_TRUE(picture);
    EXPECT_EQ(ui::Probe::keyWindow().presentedViewController(), nullptr) << "the picker closes";
    ASSERT_TRUE(waitForUploads(1));
    auto part = uploads->uploads().front();
    EXPECT_EQ(part.contentType, "image/*");
    EXPECT_EQ(part.fileName, "qv");
    // The expected bytes come from encoding the same picture again, so the quality here must match
    // the one the upload uses.
    auto jpeg = picture->jpegData(0.9);
    EXPECT_EQ(part.bytes, std::string(jpeg.begin(), jpeg.end()));
    EXPECT_TRUE(waitForReceived("picture:" + FakeUploadApi::fileUrl(1)));
}

// The picker is limited to one picture, so the delegate method is called directly to hand over
// two.
TEST_F(PageMediaFlowTest, OnlyTheFirstOfSeveralChosenPicturesIsUploaded) {
    // Two different colours give different JPEG bytes, which is how the check below tells the
    // pictures apart.
    auto first = ui::Image::fromColor(ui::Color::fromRGB(0x336699), {32, 24});
    auto second = ui::Image::fromColor(ui::Color::fromRGB(0xCC3300), {32, 24});
    ASSERT_TRUE(post("pictureOperate"));
    auto picker = PhotoPickerDriver::shown();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->maxImagesCount(), 1);
    // The list starts with the picture named second, so its place in the list decides what is
    // uploaded, not the order of creation.
    screen->pageMedia()->photoPickerControllerDidFinishPicking(*picker, {second, first});
    settle();
    ASSERT_TRUE(waitForUploads(1));
    auto jpeg = second->jpegData(0.9);
    EXPECT_EQ(uploads->uploads().front().bytes, std::string(jpeg.begin(), jpeg.end()));
    EXPECT_TRUE(waitForReceived("picture:" + FakeUploadApi::fileUrl(1)));
    // Counted after the page has had its answer, so a request for the other picture sent along
    // with the first would show up here.
    EXPECT_EQ(uploadRequests(), 1u);
}

TEST_F(PageMediaFlowTest, TheStackOfChosenPicturesOpensThemInTheGalleryOverThePickerBeforeTheUpload) {
    ASSERT_TRUE(post("pictureOperate"));
    auto picker = PhotoPickerDriver::shown();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(PhotoPickerDriver::takePhoto());
    settle();
    auto chosen = picker->selectedPictures();
    ASSERT_EQ(chosen.size(), 1u);
    // A leftover entry is planted so that the gallery has to replace its items. If it appended,
    // there would be two items below and the first would not be the chosen picture.
    screen->photoGallery()->photoItems.push_back(
        {ui::ImageView::create(), kits::GalleryItem::image({})});  // a gallery shown earlier

    ASSERT_TRUE(PhotoPickerDriver::tapStack());
    settle();
    auto gallery = std::dynamic_pointer_cast<kits::GalleryViewController>(picker->presentedViewController());
    ASSERT_TRUE(gallery) << "the gallery is presented by the picker";
    EXPECT_EQ(gallery->currentIndex(), 0);
    EXPECT_EQ(gallery->itemCount(), 1);
    ASSERT_EQ(screen->photoGallery()->photoItems.size(), 1u);
    // Comparing pointers shows that the gallery displays the very image object the picker holds,
    // not an equal copy.
    EXPECT_EQ(screen->photoGallery()->photoItems[0].imageView->image().get(), chosen[0].get());
    EXPECT_EQ(gallery->pageImageView(0)->image().get(), chosen[0].get());
    EXPECT_EQ(uploadRequests(), 0u);

    // Back in the picker, "完成" uploads the picture that was looked at.
    ASSERT_TRUE(ui::Probe::keyWindow().tapAccessibilityLabel(kits::GalleryViewController::closeAccessibilityLabel));
    settle();
    // Closing the gallery must lead back to the same picker with its selection kept, or the tap on
    // done below would have nothing to upload.
    ASSERT_EQ(PhotoPickerDriver::shown(), picker);
    EXPECT_EQ(picker->presentedViewController(), nullptr);
    ASSERT_TRUE(PhotoPickerDriver::done());
    settle();
    ASSERT_TRUE(waitForUploads(1));
    auto jpeg = chosen[0]->jpegData(0.9);
    EXPECT_EQ(uploads->uploads().front().bytes, std::string(jpeg.begin(), jpeg.end()));
    EXPECT_TRUE(waitForReceived("picture:" + FakeUploadApi::fileUrl(1)));
}

// A movie isn't encoded again on its way: the part must equal the file on disk byte for byte.
TEST_F(PageMediaFlowTest, AMovieFromTheLibraryTravelsAsItsFileBytes) {
    auto path = uploadLibraryMovie();
    EXPECT_EQ(ui::Probe::keyWindow().presentedViewController(), nullptr) << "the picker closes";
    ASSERT_TRUE(waitForUploads(1));
    auto part = uploads->uploads().front();
    EXPECT_EQ(part.contentType, "video/*");
    EXPECT_EQ(part.bytes, readFile(path));
    EXPECT_TRUE(waitForReceived("video:" + FakeUploadApi::fileUrl(1)));
}

TEST_F(PageMediaFlowTest, TheVideoChoiceOffersCameraLibraryAndCancelForMoviesOnly) {
    ASSERT_TRUE(post("videoOperate"));
    auto sheet = std::dynamic_pointer_cast<ui::AlertController>(ui::Probe::keyWindow().presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preferredStyle(), ui::AlertController::Style::ActionSheet);
    EXPECT_EQ(sheet->alertTitle(), std::nullopt);
    std::vector<std::string> titles;
    // An action without a title would become an empty string and break the comparison below,
    // rather than being read as a missing optional.
    for (const auto& action : sheet->actions()) titles.push_back(action->title().value_or(""));
    EXPECT_EQ(titles, (std::vector<std::string>{"拍摄", "选取相册", "取消"}));
    ASSERT_TRUE(sheet->tapAction("拍摄"));
    settle();
    auto picker = MediaPickerDriver::shown();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), kits::MediaPickerController::SourceType::camera);
    EXPECT_EQ(picker->mediaTypes(), std::vector<std::string>{kits::MediaPickerController::movieType});

    // A movie shot with the camera goes up as a real MP4.
    ASSERT_TRUE(MediaPickerDriver::shoot(*clock, 2));
    ASSERT_TRUE(waitForUploads(1));
    auto part = uploads->uploads().front();
    EXPECT_EQ(part.contentType, "video/*");
    // The size check comes first because substr throws when its start lies past the end.
    ASSERT_GT(part.bytes.size(), 8u);
    // An MP4 file opens with a four-byte box size followed by the box type, so the type sits at
    // offsets 4 to 7.
    EXPECT_EQ(part.bytes.substr(4, 4), "ftyp");
    EXPECT_TRUE(waitForReceived("video:" + FakeUploadApi::fileUrl(1)));
}

// The done tap and the upload are separated by the closing animation, so the state is checked
// twice: once before the transitions settle and once after.
TEST_F(PageMediaFlowTest, ARecordingUploadsOnlyOnceTheRecorderHasClosed) {
    ASSERT_TRUE(post("record"));
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(ui::Probe::keyWindow().presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_FALSE(navigation->isToolbarHidden());
    EXPECT_TRUE(navigation->toolbar()->isTranslucent());
    EXPECT_TRUE(navigation->navigationBar()->isTranslucent());
    auto recorder = AudioRecorderDriver::shown();
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->maximumRecordDuration(), 60);
    EXPECT_TRUE(recorder->allowsCropping());
    EXPECT_EQ(recorder->barStyle(), kits::BarStyle::blackTranslucent);
    recorder->setRecordingDirectory(home.path() / "语音 备忘");

    ASSERT_TRUE(AudioRecorderDriver::record(*clock, 3));
    ASSERT_TRUE(AudioRecorderDriver::stop());
    const auto path = recorder->recordingPath().value_or("");
    ASSERT_FALSE(path.empty());
    // The bytes are read before done is tapped, so the comparison doesn't depend on the file still
    // being there after the upload.
    const std::string bytes = readFile(path);
    ASSERT_TRUE(AudioRecorderDriver::done());
    // Runs the blocks already queued without letting the transition finish. An upload started
    // straight from the done tap would be counted below.
    dispatch::MainQueue::shared().drain();
    EXPECT_TRUE(ui::Probe::keyWindow().presentedViewController()) << "the recorder is still closing";
    EXPECT_EQ(uploadRequests(), 0u);
    settle();
    EXPECT_EQ(ui::Probe::keyWindow().presentedViewController(), nullptr);
    ASSERT_TRUE(waitForUploads(1));
    auto part = uploads->uploads().front();
    EXPECT_EQ(part.contentType, "audio/*");
    EXPECT_EQ(part.bytes, bytes);
    EXPECT_TRUE(waitForReceived("record:" + FakeUploadApi::fileUrl(1)));
}

enum class Flow { photo, libraryMovie, recording };
// Ways to make an upload fail: a 500 reply, a 200 reply whose address isn't http, a 200 reply
// without an address, no reply until the stall timeout, and no token in the keychain.
enum class Server { error, notHttpAddress, noAddress, stall, noToken };

struct FailureCase {
    const char* name;
    Server server;
    Flow flow;
    // The text flashed on the screen. Pictures and movies share one label, while recordings have
    // their own.
    const char* label;
};

class UploadFailureTest : public PageMediaFlowTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(UploadFailureTest, FlashesItsKindsLabelAndLeavesThePageUncalled) {
    // The failure is arranged before the flow runs, because the flow itself sends the upload.
    switch (GetParam().server) {
        case Server::error:
            uploads->setReply(500, R"({"msg":"busy"})");
            break;
        case Server::notHttpAddress:
            // The raw string needs its own delimiter, since the payload contains a parenthesis
            // followed by a quote, which would end a plain one. Were the page to run this address
            // as script, received() would answer "x" and the last check would fail.
            uploads->setReply(200, R"json({"data":"javascript:received.push('x')"})json");
            break;
        case Server::noAddress:
            uploads->setReply(200, R"({"msg":"ok"})");
            break;
        case Server::stall:
            // One second keeps the wait short. The value is static and would leak into later
            // tests, so TearDown puts the saved one back.
            FileUploader::stallTimeoutSeconds = 1;
            uploads->stall();
            break;
        case Server::noToken:
            // SetUp stored the token, so the page opens as for a member and the token is gone only
            // when the upload needs it.
            foundation::Keychain::shared().remove(accessTokenKey());
            break;
    }
    switch (GetParam().flow) {
        case Flow::photo:
            uploadPhoto();
            break;
        case Flow::libraryMovie:
            uploadLibraryMovie();
            break;
        case Flow::recording:
            uploadRecording();
            break;
    }
    // The label marks the end of the attempt, so the check for silence towards the page comes
    // after it; checked earlier, it would pass while the upload was still running.
    EXPECT_TRUE(waitForLabel(GetParam().label));
    EXPECT_EQ(received(), "");
}

// The case names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(PageMedia, UploadFailureTest,
                         testing::Values(FailureCase{"ServerError", Server::error, Flow::photo, "图片上传失败"},
                                         FailureCase{"AddressThatIsNoHttpUrl", Server::notHttpAddress,
                                                     Flow::libraryMovie, "图片上传失败"},
                                         FailureCase{"NoAddress", Server::noAddress, Flow::recording, "语音上传失败"},
                                         FailureCase{"StalledUpload", Server::stall, Flow::recording, "语音上传失败"},
                                         FailureCase{"NobodyLoggedIn", Server::noToken, Flow::photo, "图片上传失败"}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(PageMediaFlowTest, AScreenLeftDuringAnUploadStillFlashesItsOutcomeAndIsThenLetGo) {
    uploads->setReply(500, R"({"msg":"busy"})");
    // Holding the reply keeps the upload running while the screen is taken away; without it the
    // 500 could arrive before the screen is left.
    fixture->platform().hold(Hosts::webHost, "POST", FakeUploadApi::path);
    uploadPhoto();
    ASSERT_TRUE(waitFor([&] { return uploadRequests() == 1; }));
    // A weak pointer watches the screen without keeping it alive. The navigation stack, the
    // screens list and the fixture's own pointer are then cleared in turn, as any of them would
    // keep it from expiring.
    std::weak_ptr<QVViewController> left = screen;
    navigation->setViewControllers({recorder("elsewhere")});
    screens.clear();
    screen.reset();
    settle();
    // The running upload still answers to the screen, as a request holds whoever waits on it.
    EXPECT_FALSE(left.expired());
    fixture->platform().releaseStalls();
    EXPECT_TRUE(waitForLabel("图片上传失败"));
    // Waits instead of checking once, because the screen is let go some time after the label
    // appears.
    EXPECT_TRUE(waitFor([&] { return left.expired(); }));
}

// The ways out of each screen without an upload, including done in the picture picker with nothing
// chosen.
enum class Leave { pickerCancel, pickerDoneWithNothing, sheetCancel, videoPickerCancel, recorderCancel };

struct CancelCase {
    const char* name;
    const char* message;
    Leave leave;
};

class CancelTest : public PageMediaFlowTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, UploadsNothingAndTellsThePageNothing) {
    ASSERT_TRUE(post(GetParam().message));
    // Null unless the message opened the video choice; the two cases that use it check for that
    // first.
    auto sheet = std::dynamic_pointer_cast<ui::AlertController>(ui::Probe::keyWindow().presentedViewController());
    switch (GetParam().leave) {
        case Leave::pickerCancel:
            EXPECT_TRUE(PhotoPickerDriver::cancel());
            break;
        case Leave::pickerDoneWithNothing:
            EXPECT_TRUE(PhotoPickerDriver::done());
            break;
        case Leave::sheetCancel:
            EXPECT_TRUE(sheet && sheet->tapAction("取消"));
            break;
        case Leave::videoPickerCancel:
            EXPECT_TRUE(sheet && sheet->tapAction("选取相册"));
            settle();
            EXPECT_TRUE(MediaPickerDriver::cancel());
            break;
        case Leave::recorderCancel:
            // A finished recording exists by the time cancel is tapped, so the case shows that it
            // is dropped rather than that there was nothing to send.
            EXPECT_TRUE(AudioRecorderDriver::record(*clock, 2));
            EXPECT_TRUE(AudioRecorderDriver::stop());
            EXPECT_TRUE(AudioRecorderDriver::cancel());
            break;
    }
    settle();
    EXPECT_EQ(ui::Probe::keyWindow().presentedViewController(), nullptr);
    // Blocks left in the main queue get their turn before the checks, so an upload started late
    // from one of them would still be counted.
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(uploadRequests(), 0u);
    EXPECT_FALSE(showsLabel("图片上传失败") || showsLabel("语音上传失败"));
    EXPECT_EQ(received(), "");
}

INSTANTIATE_TEST_SUITE_P(PageMedia, CancelTest,
                         testing::Values(CancelCase{"PicturePicker", "pictureOperate", Leave::pickerCancel},
                                         CancelCase{"PicturePickerDoneWithNothingChosen", "pictureOperate",
                                                    Leave::pickerDoneWithNothing},
                                         CancelCase{"VideoChoice", "videoOperate", Leave::sheetCancel},
                                         CancelCase{"VideoPicker", "videoOperate", Leave::videoPickerCancel},
                                         CancelCase{"RecorderAfterARecording", "record", Leave::recorderCancel}),
                         [](const testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });
