/*
 * Drives the media picker as a user would, choosing from the library, shooting, or cancelling, and
 * checks what reaches the delegate. The fixture starts with an empty photo library and a root
 * controller in a window; present() sets up a picker and shows it from that root. A driver then
 * operates the picker, and MediaLog collects each hand-over for the test to inspect.
 */
#include <gtest/gtest.h>

#include "foundation/Sandbox.h"
#include "foundation/Url.h"
#include "kits/MediaPickerController.h"
#include "kits/PhotoLibrary.h"
#include "media/MovieWriter.h"
#include "support/IoWait.h"
#include "support/MediaFileFacts.h"
#include "support/MediaPickerDriver.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"

using kits::MediaInfo;
using kits::MediaPickerController;
using kits::PhotoLibrary;
using testsupport::MediaFileFacts;
using testsupport::MediaPickerDriver;

namespace {

// Records what was picked and overrides nothing else, so a cancel gets the delegate's default
// handling, which the last test relies on.
struct MediaLog : kits::MediaPickerControllerDelegate {
    std::vector<MediaInfo> finished;
    void mediaPickerControllerDidFinishPicking(MediaPickerController&, const MediaInfo& info) override {
        finished.push_back(info);
    }
};

class MediaPickerTest : public testsupport::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The library is one object for the whole process, so it is emptied both before and after
        // each test.
        PhotoLibrary::shared().removeAll();
        window = showInWindow(root);
    }
    void TearDown() override {
        PhotoLibrary::shared().removeAll();
        UiTest::TearDown();
    }
    std::shared_ptr<MediaPickerController> present(MediaPickerController::SourceType type,
                                                   std::vector<std::string> types = {
                                                       MediaPickerController::movieType}) {
        auto picker = MediaPickerController::create();
        picker->setSourceType(type);
        picker->setMediaTypes(std::move(types));
        picker->setDelegate(delegate);
        root->present(picker, true);
        settle();
        return picker;
    }
    // The path a hand-over's file URL names.
    static std::string pathOf(const MediaInfo& info) {
        auto url = info.at(MediaPickerController::mediaURLKey);
        auto parsed = foundation::Url::parse(url);
        EXPECT_TRUE(parsed && parsed->scheme() == "file") << url;
        return parsed ? foundation::percentDecode(parsed->path()).value_or("") : "";
    }

    testsupport::TemporaryHome home;
    std::shared_ptr<MediaLog> delegate = std::make_shared<MediaLog>();
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window;
};

}  // namespace

TEST_F(MediaPickerTest, TheLibraryHandsOverTheChosenMovieAsAFileUrl) {
    const auto path = (home.path() / "我的 视频.mp4").string();
    // write() returns an error text, and an empty one means success.
    ASSERT_EQ(media::MovieWriter::write(path, {}), "");
    // A second entry, listed but never written to disk, so that the choice made below matters.
    PhotoLibrary::shared().addMovie((home.path() / "other.mp4").string());
    PhotoLibrary::shared().addMovie(path);
    present(MediaPickerController::SourceType::photoLibrary);
    ASSERT_TRUE(MediaPickerDriver::chooseMovie(1));
    ASSERT_EQ(delegate->finished.size(), 1u);
    EXPECT_EQ(delegate->finished[0].at(MediaPickerController::mediaTypeKey), MediaPickerController::movieType);
    EXPECT_EQ(pathOf(delegate->finished[0]), path);
}

TEST_F(MediaPickerTest, TheCameraShootsARealMovieForAsLongAsTheShotRuns) {
    auto picker = present(MediaPickerController::SourceType::camera);
    ASSERT_TRUE(MediaPickerDriver::shoot(*clock, 3));
    // The movie may be handed over some time after the shot ends, so the result is waited for and
    // not read straight away.
    ASSERT_TRUE(testsupport::waitFor([&] { return !delegate->finished.empty(); }));
    const auto path = pathOf(delegate->finished[0]);
    // rfind with position 0 can match only at the start, so this asks whether the path begins with
    // the sandbox's temporary folder.
    EXPECT_EQ(path.rfind(foundation::Sandbox::tmp().string(), 0), 0u) << path;
    auto facts = MediaFileFacts::read(path);
    ASSERT_TRUE(facts.readable);
    EXPECT_EQ(facts.videoCodec, "h264");
    EXPECT_EQ(facts.audioCodec, "aac");
    // The length follows the 3 s of the shot on the manual clock, with 0.2 s allowed either way.
    EXPECT_NEAR(facts.seconds, 3.0, 0.2);
}

TEST_F(MediaPickerTest, OffersNothingWithoutTheMovieTypeOrWithAnEmptyLibrary) {
    for (auto types : {std::vector<std::string>{MediaPickerController::imageType},
                       std::vector<std::string>{MediaPickerController::movieType}}) {
        present(MediaPickerController::SourceType::photoLibrary, types);
        EXPECT_TRUE(ui::Probe::keyWindow().findByText(MediaPickerController::kNoMediaText));
        // The first picker has to be gone before the next turn presents another from the same
        // root.
        root->dismiss(false);
        settle();
    }
}

TEST_F(MediaPickerTest, ACancelThatTheDelegateLeavesAloneClosesThePicker) {
    present(MediaPickerController::SourceType::camera);
    ASSERT_TRUE(MediaPickerDriver::cancel());
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // A cancel closes the picker without reporting anything as picked.
    EXPECT_TRUE(delegate->finished.empty());
}
