#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "MediaFixtures.h"
#include "dispatch/MainQueue.h"
#include "media/SegmentJoiner.h"
#include "media/SegmentRemuxer.h"
#include "support/IoWait.h"

namespace {

using mediatest::makeSegment;
using mediatest::probe;

constexpr double frame = 1.0 / 15;

class RecordingDelegate : public media::SegmentJoinerDelegate {
public:
    void joinFailed(int code, const std::string& message) override {
        EXPECT_TRUE(dispatch::MainQueue::shared().isMainThread());
        errorCode = code;
        errorMessage = message;
    }
    void joinFinished(const std::string& url) override {
        EXPECT_TRUE(dispatch::MainQueue::shared().isMainThread());
        finishedUrl = url;
    }
    void joinProgress(double fraction) override {
        EXPECT_TRUE(dispatch::MainQueue::shared().isMainThread());
        progress.push_back(fraction);
    }
    bool done() const { return errorCode || finishedUrl; }

    std::optional<int> errorCode;
    std::string errorMessage;
    std::optional<std::string> finishedUrl;
    std::vector<double> progress;
};

class SegmentJoinerTest : public testing::Test {
protected:
    // Three segments of different lengths, made once for the whole program, plain and in
    // fragments as the recorder writes them.
    static void SetUpTestSuite() {
        folder_ = new mediatest::ScratchFolder;
        double lengths[] = {1.0, 2.0, 1.4};
        for (int i = 0; i < 3; ++i) {
            makeSegment(segment(i), {.seconds = lengths[i]});
            makeSegment(fragmentedSegment(i), {.seconds = lengths[i], .fragmented = true});
        }
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string segment(int i) { return folder_->file("live" + std::to_string(i) + ".mp4"); }
    static std::string fragmentedSegment(int i) { return folder_->file("recorded" + std::to_string(i) + ".mp4"); }

    mediatest::ScratchFolder scratch_;
    static mediatest::ScratchFolder* folder_;
};

mediatest::ScratchFolder* SegmentJoinerTest::folder_ = nullptr;

TEST_F(SegmentJoinerTest, JoinsSegmentsInOrderIntoOneFastStartFile) {
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
    } cases[] = {
        {"plain", {segment(0), segment(1), segment(2)}},
        {"fragmented", {fragmentedSegment(0), fragmentedSegment(1), fragmentedSegment(2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double total = 0;
        int videoPackets = 0;
        int audioPackets = 0;
        for (const auto& input : c.inputs) {
            auto facts = probe(input);
            ASSERT_TRUE(facts.readable);
            total += facts.seconds;
            videoPackets += facts.videoPackets;
            audioPackets += facts.audioPackets;
        }
        std::atomic<bool> cancel{false};
        std::vector<double> progress;
        auto output = scratch_.file(std::string(c.name) + "-joined.mp4");
        auto outcome = media::remuxSegments(
            c.inputs, output, [&](double f) { progress.push_back(f); }, cancel);
        ASSERT_TRUE(outcome.ok) << outcome.message;

        auto joined = probe(output);
        ASSERT_TRUE(joined.readable);
        EXPECT_NEAR(joined.seconds, total, frame);
        EXPECT_EQ(joined.videoPackets, videoPackets);
        EXPECT_EQ(joined.audioPackets, audioPackets);
        EXPECT_TRUE(joined.indexFirst);
        EXPECT_FALSE(joined.fragmented);
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_DOUBLE_EQ(progress.back(), 1.0);
        EXPECT_FALSE(std::filesystem::exists(output + ".part"));
    }
}

TEST_F(SegmentJoinerTest, RefusesSegmentsWhoseCodecParametersDiffer) {
    auto other = scratch_.file("small.mp4");
    makeSegment(other, {.seconds = 1.0, .width = 128, .height = 96});
    std::atomic<bool> cancel{false};
    auto output = scratch_.file("joined.mp4");
    auto outcome = media::remuxSegments({segment(0), other}, output, {}, cancel);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.code, media::JoinErrorCode::mismatchedStreams);
    EXPECT_NE(outcome.message.find("small.mp4"), std::string::npos) << outcome.message;
    EXPECT_NE(outcome.message.find("160x120, 128x96"), std::string::npos) << outcome.message;
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_FALSE(std::filesystem::exists(output + ".part"));
}

TEST_F(SegmentJoinerTest, DamagedSegmentsGiveAClearErrorAndNoFile) {
    std::string whole = mediatest::readBytes(segment(1));
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"garbage.mp4", std::string(4096, '\x5a')},
        {"empty.mp4", ""},
        {"truncated.mp4", whole.substr(0, whole.size() / 2)},
        {"headonly.mp4", whole.substr(0, 64)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bad = scratch_.file(c.name);
        mediatest::writeBytes(bad, c.bytes);
        std::atomic<bool> cancel{false};
        auto output = scratch_.file("joined.mp4");
        auto outcome = media::remuxSegments({segment(0), bad}, output, {}, cancel);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.code, media::JoinErrorCode::unreadableInput);
        EXPECT_NE(outcome.message.find(c.name), std::string::npos) << outcome.message;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// A few kilobytes whose tables claim millions of samples: the demuxer would index every
// one of them, for tens of seconds and a gigabyte, and join an empty recording.
TEST_F(SegmentJoinerTest, SegmentsWhoseTablesClaimMoreSamplesThanTheyHoldAreRefused) {
    auto fragmented = scratch_.file("fragmented.mp4");
    makeSegment(fragmented, {.seconds = 1.0, .fragmented = true});
    // Big-endian count written over four bytes.
    auto claim = [](std::string& bytes, std::size_t at, uint32_t count) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(count >> (24 - 8 * i));
    };
    std::string run = mediatest::readBytes(fragmented);
    auto trun = run.find("trun");
    ASSERT_NE(trun, std::string::npos);
    claim(run, trun + 4, 0);           // no per-sample fields: nothing to run out of
    claim(run, trun + 8, 0x01000000);  // sixteen million samples
    std::string table = mediatest::readBytes(segment(0));
    auto stsz = table.find("stsz");
    ASSERT_NE(stsz, std::string::npos);
    claim(table, stsz + 8, 1);  // one size for every sample
    claim(table, stsz + 12, 0x01000000);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {{"claimingrun.mp4", run}, {"claimingtable.mp4", table}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bad = scratch_.file(c.name);
        mediatest::writeBytes(bad, c.bytes);
        std::atomic<bool> cancel{false};
        auto output = scratch_.file("joined.mp4");
        auto outcome = media::remuxSegments({bad, bad}, output, {}, cancel);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.code, media::JoinErrorCode::unreadableInput);
        EXPECT_NE(outcome.message.find(c.name), std::string::npos) << outcome.message;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    // The fragmented recording as written joins.
    std::atomic<bool> cancel{false};
    EXPECT_TRUE(media::remuxSegments({fragmented, fragmented}, scratch_.file("whole.mp4"), {}, cancel).ok);
}

TEST_F(SegmentJoinerTest, JoinerReportsOnTheMainQueueWithTheJoinedFileUrl) {
    auto delegate = std::make_shared<RecordingDelegate>();
    media::SegmentJoiner joiner;
    joiner.setDelegate(delegate);
    ASSERT_TRUE(joiner.setFileUrls({"file://" + segment(0), scratch_.file("missing.mp4"), segment(1)}));
    EXPECT_EQ(joiner.filePaths(), (std::vector<std::string>{segment(0), segment(1)}));
    joiner.start();
    EXPECT_TRUE(joiner.isRunning());
    EXPECT_FALSE(joiner.setFileUrls({segment(2)}));
    ASSERT_TRUE(testsupport::waitFor([&] { return delegate->done(); }));
    EXPECT_FALSE(joiner.isRunning());
    ASSERT_TRUE(delegate->finishedUrl) << delegate->errorMessage;
    EXPECT_EQ(*delegate->finishedUrl, "file://" + folder_->file("live0_joined.mp4"));
    ASSERT_FALSE(delegate->progress.empty());
    EXPECT_DOUBLE_EQ(delegate->progress.back(), 1.0);
    auto joined = probe(folder_->file("live0_joined.mp4"));
    EXPECT_NEAR(joined.seconds, probe(segment(0)).seconds + probe(segment(1)).seconds, frame);

    // A second join beside the first takes a new name rather than replacing the file in use.
    delegate->finishedUrl.reset();
    joiner.start();
    ASSERT_TRUE(testsupport::waitFor([&] { return delegate->done(); }));
    ASSERT_TRUE(delegate->finishedUrl);
    EXPECT_EQ(*delegate->finishedUrl, "file://" + folder_->file("live0_joined1.mp4"));
    std::filesystem::remove(folder_->file("live0_joined.mp4"));
    std::filesystem::remove(folder_->file("live0_joined1.mp4"));
}

TEST_F(SegmentJoinerTest, JoinerReportsAFailureAndCanJoinAgain) {
    auto bad = scratch_.file("bad.mp4");
    mediatest::writeBytes(bad, "not a movie");
    auto delegate = std::make_shared<RecordingDelegate>();
    media::SegmentJoiner joiner;
    joiner.setDelegate(delegate);
    joiner.setFileUrls({bad, segment(2)});
    joiner.start();
    ASSERT_TRUE(testsupport::waitFor([&] { return delegate->done(); }));
    ASSERT_TRUE(delegate->errorCode);
    EXPECT_EQ(*delegate->errorCode, static_cast<int>(media::JoinErrorCode::unreadableInput));
    EXPECT_NE(delegate->errorMessage.find("bad.mp4"), std::string::npos);
    EXPECT_FALSE(joiner.isRunning());

    delegate->errorCode.reset();
    joiner.setFileUrls({segment(2), segment(2)});
    joiner.start();
    ASSERT_TRUE(testsupport::waitFor([&] { return delegate->done(); }));
    ASSERT_TRUE(delegate->finishedUrl) << delegate->errorMessage;
    EXPECT_EQ(*delegate->finishedUrl, "file://" + folder_->file("live2_joined.mp4"));
    std::filesystem::remove(folder_->file("live2_joined.mp4"));
}

TEST_F(SegmentJoinerTest, NoSegmentsIsReportedAsAnError) {
    auto delegate = std::make_shared<RecordingDelegate>();
    media::SegmentJoiner joiner;
    joiner.setDelegate(delegate);
    joiner.setFileUrls({scratch_.file("gone.mp4"), "relative.mp4", "http://host/a.mp4"});
    EXPECT_TRUE(joiner.filePaths().empty());
    joiner.start();
    ASSERT_TRUE(testsupport::waitFor([&] { return delegate->done(); }));
    ASSERT_TRUE(delegate->errorCode);
    EXPECT_EQ(*delegate->errorCode, static_cast<int>(media::JoinErrorCode::noInput));
}

TEST_F(SegmentJoinerTest, DestroyingTheJoinerStopsItsJoinWithoutAReport) {
    auto delegate = std::make_shared<RecordingDelegate>();
    {
        media::SegmentJoiner joiner;
        joiner.setDelegate(delegate);
        joiner.setFileUrls({segment(0), segment(1), segment(2)});
        joiner.start();
    }
    dispatch::MainQueue::shared().drain();
    EXPECT_FALSE(delegate->done());
    EXPECT_TRUE(delegate->progress.empty());
    // A join that had already finished may have left its file.
    std::filesystem::remove(folder_->file("live0_joined.mp4"));
}

}  // namespace
