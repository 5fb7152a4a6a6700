/*
 * Drives the recorder screen through its visible controls and checks both what the delegate hears
 * and what lies on disk. The fixture puts a root controller in a window, and present opens the
 * recorder over it inside a navigation controller. Time comes from the fixture's clock, so a
 * recording of a minute needs no real minute. The tests then inspect the resulting files for
 * codec, length and directory, and make sure that discarded recordings are gone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/Sandbox.h"
#include "kits/AudioCropController.h"
#include "kits/AudioRecorderController.h"
#include "support/AudioRecorderDriver.h"
#include "support/MediaFileFacts.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "ui/graphics/Image.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Snapshot.h"
#include "ui/controllers/Toolbar.h"

using kits::AudioRecorderController;
using testsupport::AudioRecorderDriver;
using testsupport::MediaFileFacts;

namespace {

// Keeps what the recorder reports, so that a test can tell a finish from a cancel and notice a
// second report.
struct RecorderLog : kits::AudioRecorderControllerDelegate {
    std::vector<std::string> finished;
    int cancels = 0;
    void audioRecorderControllerDidFinish(AudioRecorderController&, const std::string& path) override {
        finished.push_back(path);
    }
    void audioRecorderControllerDidCancel(AudioRecorderController&) override { ++cancels; }
};

class AudioRecorderTest : public testsupport::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The window has to exist before present can show anything over the root.
        window = showInWindow(root);
    }
    // Shows a recorder with the given limit in seconds and returns once the presentation has
    // settled, so the driver can find its buttons in the key window.
    std::shared_ptr<AudioRecorderController> present(double maximum = 60) {
        auto recorder = AudioRecorderController::create();
        recorder->setDelegate(delegate);
        recorder->setMaximumRecordDuration(maximum);
        auto navigation = ui::NavigationController::create(recorder);
        navigation->setToolbarHidden(false);
        recorder->setBarStyle(kits::BarStyle::blackTranslucent);
        root->present(navigation, true);
        settle();
        return recorder;
    }

    // Declared before the members below, so it is destroyed after them, while the window and
    // controllers still have their directory.
    testsupport::TemporaryHome home;
    std::shared_ptr<RecorderLog> delegate = std::make_shared<RecorderLog>();
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window;
};

}  // namespace

TEST_F(AudioRecorderTest, ARecordingEndsByItselfAtTheLongestLength) {
    auto recorder = present(60);
    // Runs 15 seconds past the limit of 60, so the recorder has to stop without a tap.
    ASSERT_TRUE(AudioRecorderDriver::record(*clock, 75));
    EXPECT_FALSE(recorder->isRecording());
    ASSERT_TRUE(recorder->recordingPath());
    EXPECT_TRUE(ui::Probe::keyWindow().findByText("01:00"));
    EXPECT_TRUE(ui::Probe::keyWindow().findByText(AudioRecorderController::kFinishedText));
    ASSERT_TRUE(AudioRecorderDriver::done());
    ASSERT_EQ(delegate->finished, std::vector<std::string>{*recorder->recordingPath()});
    auto facts = MediaFileFacts::read(delegate->finished[0]);
    ASSERT_TRUE(facts.readable);
    EXPECT_EQ(facts.brand, "M4A ");
    EXPECT_EQ(facts.audioCodec, "aac");
    // The limit cuts the file as well as the display: 75 seconds of clock time leave about 60
    // seconds of audio.
    EXPECT_NEAR(facts.seconds, 60.0, 0.1);
    // No directory was set in this test, so the file belongs in the sandbox's temporary directory.
    EXPECT_EQ(std::filesystem::path(delegate->finished[0]).parent_path(), foundation::Sandbox::tmp());
}

TEST_F(AudioRecorderTest, StopKeepsWhatWasRecordedAndDoneStopsARunningRecording) {
    auto recorder = present();
    // The name holds Chinese characters and a space, so the path must survive both on its way to
    // the encoder and back to the delegate.
    recorder->setRecordingDirectory(home.path() / "录音 文件");
    ASSERT_TRUE(AudioRecorderDriver::record(*clock, 4));
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_TRUE(ui::Probe::keyWindow().findByText("00:04"));
    ASSERT_TRUE(AudioRecorderDriver::stop());
    EXPECT_NEAR(MediaFileFacts::read(*recorder->recordingPath()).seconds, 4.0, 0.1);

    // A new recording replaces the first; done ends it and hands it over.
    const auto first = *recorder->recordingPath();
    ASSERT_TRUE(AudioRecorderDriver::record(*clock, 2));
    EXPECT_FALSE(std::filesystem::exists(first));
    // No stop comes before this: done has to end the running recording and complete the file
    // before the delegate gets its path.
    ASSERT_TRUE(AudioRecorderDriver::done());
    ASSERT_EQ(delegate->finished.size(), 1u);
    EXPECT_EQ(std::filesystem::path(delegate->finished[0]).parent_path(), home.path() / "录音 文件");
    EXPECT_NEAR(MediaFileFacts::read(delegate->finished[0]).seconds, 2.0, 0.1);
}

TEST_F(AudioRecorderTest, DoneWithoutARecordingDoesNothingAndCancelThrowsTheRecordingAway) {
    auto recorder = present();
    // The result is ignored on purpose, since what matters is that the delegate hears nothing.
    AudioRecorderDriver::done();
    EXPECT_TRUE(delegate->finished.empty());
    ASSERT_TRUE(AudioRecorderDriver::record(*clock, 2));
    ASSERT_TRUE(AudioRecorderDriver::stop());
    // Taken before cancel, so the check for the deleted file does not depend on what the recorder
    // still remembers afterwards.
    const auto path = *recorder->recordingPath();
    ASSERT_TRUE(AudioRecorderDriver::cancel());
    EXPECT_EQ(delegate->cancels, 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(delegate->finished.empty());
}

TEST_F(AudioRecorderTest, CroppingKeepsTheChosenPartOfTheRecording) {
    auto recorder = present();
    EXPECT_FALSE(ui::Probe::keyWindow().findByText(AudioRecorderController::kCropTitle)) << "not allowed";
    recorder->setAllowCropping(true);
    ASSERT_TRUE(AudioRecorderDriver::record(*clock, 5));
    ASSERT_TRUE(AudioRecorderDriver::stop());
    const auto recorded = *recorder->recordingPath();
    ASSERT_TRUE(ui::Probe::keyWindow().tapText(AudioRecorderController::kCropTitle));
    settle();
    auto probe = ui::Probe::keyWindow();
    // Each tap moves an edge by one second. From 0 to 5, one step on the start and two on the end
    // give 1 to 3, so the saved part lasts 2 seconds.
    for (const char* step : {kits::AudioCropController::kStartLater, kits::AudioCropController::kEndEarlier,
                             kits::AudioCropController::kEndEarlier}) {
        ASSERT_TRUE(probe.tapAccessibilityLabel(step)) << step;
    }
    EXPECT_TRUE(probe.findByText("开始 00:01"));
    EXPECT_TRUE(probe.findByText("结束 00:03"));
    ASSERT_TRUE(probe.tapText(kits::AudioCropController::kSaveTitle));
    settle();
    ASSERT_TRUE(AudioRecorderDriver::done());
    ASSERT_EQ(delegate->finished.size(), 1u);
    // Cropping writes a new file under another path and deletes the original, so a path remembered
    // from before the crop is no longer usable.
    EXPECT_NE(delegate->finished[0], recorded);
    EXPECT_FALSE(std::filesystem::exists(recorded));
    auto facts = MediaFileFacts::read(delegate->finished[0]);
    EXPECT_EQ(facts.audioCodec, "aac");
    EXPECT_NEAR(facts.seconds, 2.0, 0.1);
}

TEST_F(AudioRecorderTest, SnapshotShowsTheDarkScreenWithRedTimeWhileRecording) {
    present();
    ASSERT_TRUE(AudioRecorderDriver::record(*clock, 1));
    auto png = ui::snapshot(*window);
    auto image = ui::Image::fromData(std::span<const std::uint8_t>(png));
    ASSERT_TRUE(image);
    const auto background = ui::Color::fromRGB(0x1C1C1E).rgba8();
    // Sampled near the left edge and 120 pixels below the middle, away from the time display.
    EXPECT_EQ(image->pixelAt(5, image->pixelHeight() / 2 + 120).rgba8(), background) << "the screen";
    // The recording time is drawn in red in the middle.
    bool red = false;
    const int middle = image->pixelHeight() / 2;
    for (int y = middle - 60; y < middle + 10 && !red; ++y) {
        for (int x = 0; x < image->pixelWidth() && !red; ++x) {
            auto c = image->pixelAt(x, y);
            // The thresholds accept near-red pixels as well, because smoothed glyph edges blend
            // with the background. The first match ends both loops.
            red = c.red > 0.8 && c.green < 0.4 && c.blue < 0.4;
        }
    }
    EXPECT_TRUE(red);
    // Both bars are dark.
    auto top = image->pixelAt(5, 30);
    auto bottom = image->pixelAt(5, image->pixelHeight() - 5);
    // The three channels each run from 0 to 1, so 0.6 of a possible 3 means dark. A limit is used
    // instead of an exact colour because the bars are translucent.
    EXPECT_LT(top.red + top.green + top.blue, 0.6);
    EXPECT_LT(bottom.red + bottom.green + bottom.blue, 0.6);
}
