#include <gtest/gtest.h>

#include "MediaFixtures.h"
#include "media/AudioFileRecorder.h"
#include "media/AudioTrimmer.h"
#include "media/MovieWriter.h"
#include "media/StillCamera.h"
#include "support/MediaFileFacts.h"
#include "ui/graphics/Image.h"

using testsupport::MediaFileFacts;

TEST(MovieWriterTest, WritesH264AndAacInMp4OfTheAskedLength) {
    mediatest::ScratchFolder folder;
    media::MovieWriter::Settings settings;
    settings.seconds = 2;
    settings.width = 176;
    settings.height = 144;
    ASSERT_EQ(media::MovieWriter::write(folder.file("shot.mp4"), settings), "");
    auto facts = MediaFileFacts::read(folder.file("shot.mp4"));
    ASSERT_TRUE(facts.readable);
    EXPECT_EQ(facts.brand, "isom");
    EXPECT_EQ(facts.videoCodec, "h264");
    EXPECT_EQ(facts.audioCodec, "aac");
    EXPECT_EQ(facts.width, 176);
    EXPECT_EQ(facts.height, 144);
    EXPECT_NEAR(facts.seconds, 2.0, 0.1);
}

TEST(MovieWriterTest, RefusesWhatCannotBeAMovieAndLeavesNoFile) {
    mediatest::ScratchFolder folder;
    media::MovieWriter::Settings empty;
    empty.seconds = 0;
    EXPECT_NE(media::MovieWriter::write(folder.file("empty.mp4"), empty), "");
    EXPECT_FALSE(std::filesystem::exists(folder.file("empty.mp4")));
    EXPECT_NE(media::MovieWriter::write(folder.file("missing/folder/shot.mp4"), {}), "");
}

TEST(AudioFileRecorderTest, RecordsAacInM4aAsFarAsTheCallerSays) {
    mediatest::ScratchFolder folder;
    const auto path = folder.file("语音 1.m4a");
    media::AudioFileRecorder recorder;
    ASSERT_EQ(recorder.open(path), "");
    for (double at : {0.5, 1.0, 1.0, 2.75, 3.5}) ASSERT_EQ(recorder.recordUntil(at), "");
    ASSERT_EQ(recorder.close(), "");
    EXPECT_NEAR(recorder.duration(), 3.5, 0.03);
    auto facts = MediaFileFacts::read(path);
    ASSERT_TRUE(facts.readable);
    EXPECT_EQ(facts.brand, "M4A ");
    EXPECT_EQ(facts.audioCodec, "aac");
    EXPECT_EQ(facts.videoCodec, "");
    EXPECT_NEAR(facts.seconds, 3.5, 0.1);
}

TEST(AudioFileRecorderTest, AFileThatCannotBeMadeIsAnErrorNotACrash) {
    mediatest::ScratchFolder folder;
    media::AudioFileRecorder recorder;
    EXPECT_NE(recorder.open(folder.file("no/such/folder/a.m4a")), "");
    EXPECT_FALSE(recorder.isOpen());
    EXPECT_NE(recorder.recordUntil(1), "");
    EXPECT_EQ(recorder.close(), "");
}

TEST(StillCameraTest, APictureOfTheAskedSizeWithTheCamerasOwnPatch) {
    auto back = media::StillCamera::capture(false, 320, 240);
    auto front = media::StillCamera::capture(true, 320, 240);
    ASSERT_TRUE(back && front);
    EXPECT_EQ(back->pixelWidth(), 320);
    EXPECT_EQ(back->pixelHeight(), 240);
    // The top-left patch: red-orange at the back, blue at the front.
    auto patch = back->pixelAt(10, 10);
    EXPECT_GT(patch.red, 0.7);
    EXPECT_LT(patch.blue, 0.3);
    EXPECT_GT(front->pixelAt(10, 10).blue, 0.7);
    EXPECT_EQ(back->pixelAt(10, 10).alpha, 1.0);
    EXPECT_EQ(media::StillCamera::capture(false, 0, 240), nullptr);
}

TEST(AudioTrimmerTest, KeepsTheStretchAskedForAndRefusesEmptyOnes) {
    mediatest::ScratchFolder folder;
    media::AudioFileRecorder recorder;
    ASSERT_EQ(recorder.open(folder.file("whole.m4a")), "");
    ASSERT_EQ(recorder.recordUntil(4), "");
    ASSERT_EQ(recorder.close(), "");
    ASSERT_EQ(media::AudioTrimmer::trim(folder.file("whole.m4a"), folder.file("cut.m4a"), 1, 2.5), "");
    auto facts = MediaFileFacts::read(folder.file("cut.m4a"));
    EXPECT_EQ(facts.brand, "M4A ");
    EXPECT_EQ(facts.audioCodec, "aac");
    EXPECT_NEAR(facts.seconds, 1.5, 0.1);

    struct Case {
        const char* name;
        std::string source;
        double start, end;
    };
    const Case refused[] = {{"backwards", folder.file("whole.m4a"), 2, 1},
                            {"before the start", folder.file("whole.m4a"), -1, 1},
                            {"past the end", folder.file("whole.m4a"), 10, 12},
                            {"no such file", folder.file("none.m4a"), 0, 1}};
    for (const auto& c : refused) {
        EXPECT_NE(media::AudioTrimmer::trim(c.source, folder.file("refused.m4a"), c.start, c.end), "") << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder.file("refused.m4a"))) << c.name;
    }
}
