#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "MediaFixtures.h"
#include "dispatch/MainQueue.h"
#include "media/FragmentCopier.h"
#include "media/SegmentJoin.h"
#include "media/SegmentJoiner.h"
#include "media/SegmentRemuxer.h"
#include "support/IoWait.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

using mediatest::makeSegment;
using mediatest::probe;

constexpr double frame = 1.0 / 15;

// The colour of a picture of one flat colour: 0 red, 1 green, 2 blue.
int colourOf(const mediatest::Picture& picture) {
    const int channels[] = {picture.red, picture.green, picture.blue};
    return int(std::max_element(std::begin(channels), std::end(channels)) - std::begin(channels));
}

// The segment whose tone a block of sound has; none for a block that mixes two at a joint.
std::optional<size_t> toneOf(const mediatest::Sound& sound, const std::vector<double>& tones) {
    for (size_t i = 0; i < tones.size(); ++i)
        if (std::abs(sound.hz - tones[i]) < 50) return i;
    return std::nullopt;
}

// The joined file, decoded back, holds every picture of each segment, in the segments' order;
// each segment begins where the previous one ended (its longer stream), its sound too, to within
// half a frame. Adjacent segments must differ in colour and tone.
void expectSegmentsJoinedInOrder(const std::vector<std::string>& inputs, const std::string& output) {
    auto joined = mediatest::decode(output);
    ASSERT_TRUE(joined.readable);
    ASSERT_FALSE(joined.pictures.empty());
    std::vector<double> joints, tones;
    double joint = joined.pictures.front().seconds;
    size_t next = 0;
    for (size_t k = 0; k < inputs.size(); ++k) {
        SCOPED_TRACE("segment " + std::to_string(k));
        auto input = mediatest::decode(inputs[k]);
        ASSERT_FALSE(input.pictures.empty());
        ASSERT_FALSE(input.sounds.empty());
        ASSERT_LT(next, joined.pictures.size());
        EXPECT_NEAR(joined.pictures[next].seconds, joint, frame / 2);
        const int colour = colourOf(input.pictures.front());
        EXPECT_EQ(colourOf(joined.pictures[next]), colour);
        size_t count = 0;
        for (; next < joined.pictures.size() && colourOf(joined.pictures[next]) == colour; ++next) ++count;
        EXPECT_EQ(count, input.pictures.size());
        joints.push_back(joint);
        joint += probe(inputs[k]).seconds;
        std::vector<double> pitches;
        for (const auto& sound : input.sounds) pitches.push_back(sound.hz);
        std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
        tones.push_back(pitches[pitches.size() / 2]);
    }
    EXPECT_EQ(next, joined.pictures.size());

    // A tone is heard where two blocks in a row have it: a block at a joint or at the end may
    // count crossings of two tones or of the encoder's padding.
    size_t segment = 0;
    for (size_t i = 0; i + 1 < joined.sounds.size(); ++i) {
        auto tone = toneOf(joined.sounds[i], tones);
        if (!tone || *tone == segment || toneOf(joined.sounds[i + 1], tones) != tone) continue;
        ASSERT_EQ(*tone, segment + 1) << "a tone out of order at " << joined.sounds[i].seconds << " s";
        EXPECT_NEAR(joined.sounds[i].seconds, joints[*tone], frame / 2);
        segment = *tone;
    }
    EXPECT_EQ(segment, inputs.size() - 1);
}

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
    // Three segments of different lengths, each of its own colour and tone, made once for the
    // whole program, plain and in fragments as the recorder writes them.
    static void SetUpTestSuite() {
        folder_ = new mediatest::ScratchFolder;
        const double lengths[] = {1.0, 2.0, 1.4};
        const char* colours[] = {"color=c=red", "color=c=lime", "color=c=blue"};
        const int tones[] = {440, 660, 880};
        for (int i = 0; i < 3; ++i) {
            makeSegment(segment(i), {.seconds = lengths[i], .pattern = colours[i], .toneHz = tones[i]});
            makeSegment(fragmentedSegment(i),
                        {.seconds = lengths[i], .pattern = colours[i], .toneHz = tones[i], .fragmented = true});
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
        auto outcome = media::joinSegments(
            c.inputs, output, [&](double f) { progress.push_back(f); }, cancel);
        ASSERT_TRUE(outcome.ok) << outcome.message;

        auto joined = probe(output);
        ASSERT_TRUE(joined.readable);
        EXPECT_NEAR(joined.seconds, total, frame);
        expectSegmentsJoinedInOrder(c.inputs, output);
        EXPECT_EQ(joined.videoPackets, videoPackets);
        EXPECT_EQ(joined.audioPackets, audioPackets);
        EXPECT_TRUE(joined.indexFirst);
        EXPECT_FALSE(joined.fragmented);
        // Steps within each segment, not one per segment.
        EXPECT_GT(progress.size(), 3 * c.inputs.size());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_DOUBLE_EQ(progress.back(), 1.0);
        EXPECT_FALSE(std::filesystem::exists(output + ".part"));
    }
}

// A camera that falls behind before the app goes to the background leaves a segment whose
// sound runs on past its last picture. The next segment follows that sound rather than
// being laid over it: nothing is lost and the joined file is as long as its segments.
TEST_F(SegmentJoinerTest, ASegmentWhoseSoundOutlastsItsPictureIsFollowedNotOverlapped) {
    auto longSound = scratch_.file("long-sound.mp4");
    makeSegment(longSound,
                {.seconds = 1.0, .pattern = "color=c=red", .toneHz = 440, .soundSeconds = 2.0, .fragmented = true});
    const std::vector<std::string> inputs = {longSound, fragmentedSegment(1)};
    double total = 0;
    int audioPackets = 0;
    for (const auto& input : inputs) {
        auto facts = probe(input);
        total += facts.seconds;
        audioPackets += facts.audioPackets;
    }
    ASSERT_GT(total, 3.9);
    std::atomic<bool> cancel{false};
    auto output = scratch_.file("long-sound-joined.mp4");
    auto outcome = media::joinSegments(inputs, output, {}, cancel);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    auto joined = probe(output);
    EXPECT_NEAR(joined.seconds, total, frame);
    EXPECT_EQ(joined.audioPackets, audioPackets);
    expectSegmentsJoinedInOrder(inputs, output);
}

TEST_F(SegmentJoinerTest, AnIndexLargerThanItsRoomIsMovedToTheFrontAfterwards) {
    const std::vector<std::string> inputs = {segment(0), segment(1), segment(2)};
    std::atomic<bool> cancel{false};
    std::vector<double> progress;
    auto output = scratch_.file("outgrown.mp4");
    auto outcome = media::remuxSegments(
        inputs, output, [&](double f) { progress.push_back(f); }, cancel, media::IndexRoom{0, 64});
    ASSERT_TRUE(outcome.ok) << outcome.message;
    auto joined = probe(output);
    EXPECT_TRUE(joined.indexFirst);
    expectSegmentsJoinedInOrder(inputs, output);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_FALSE(std::filesystem::exists(output + ".part"));
}

// Bytes this thread has read from files so far (the kernel's count, page cache included).
uint64_t bytesReadByThisThread() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    ADD_FAILURE() << "no read count in /proc/thread-self/io";
    return 0;
}

// A recorded fragment holds its pictures before its sound. Read in time order, each step
// between them read the file again; the join reads each segment about once.
TEST_F(SegmentJoinerTest, ReadsEachRecordedSegmentAboutOnce) {
    std::vector<std::string> inputs;
    uint64_t size = 0;
    for (int i = 0; i < 2; ++i) {
        inputs.push_back(scratch_.file("large" + std::to_string(i) + ".mp4"));
        // Fragments of a second, each larger than the 32 KB that FFmpeg reads a file through.
        makeSegment(inputs.back(), {.seconds = 3.0, .width = 640, .height = 480, .fragmented = true});
        size += std::filesystem::file_size(inputs.back());
    }
    std::atomic<bool> cancel{false};
    const uint64_t before = bytesReadByThisThread();
    auto outcome = media::remuxSegments(inputs, scratch_.file("large-joined.mp4"), {}, cancel);
    const uint64_t read = bytesReadByThisThread() - before;
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_LT(read, size * 3 / 2) << "read " << read << " bytes of " << size;
}

// Every packet of a file, per stream, in decoding order: its time, its flags (a key
// picture, one to decode but not show), and its bytes.
struct Packet {
    double seconds;
    int flags;
    std::string bytes;
};
std::vector<std::vector<Packet>> packetsOf(const std::string& path) {
    std::vector<std::vector<Packet>> streams;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return streams;
    }
    streams.resize(context->nb_streams);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        const AVStream* stream = context->streams[packet->stream_index];
        streams[packet->stream_index].push_back({double(packet->pts) * av_q2d(stream->time_base), packet->flags,
                                                 std::string(reinterpret_cast<char*>(packet->data), packet->size)});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return streams;
}

// Recordings are joined by copying their fragments: the file holds the packets the remux
// writes, at the same times, a segment whose sound outlasts its picture included, and
// pictures shown in another order than they are decoded.
TEST_F(SegmentJoinerTest, RecordingsAreCopiedIntoTheFileTheRemuxWrites) {
    auto longSound = scratch_.file("copied-long-sound.mp4");
    makeSegment(longSound,
                {.seconds = 1.0, .pattern = "color=c=red", .toneHz = 440, .soundSeconds = 2.0, .fragmented = true});
    std::vector<std::string> reordered;
    for (int i = 0; i < 2; ++i) {
        reordered.push_back(scratch_.file("reordered" + std::to_string(i) + ".mp4"));
        makeSegment(reordered.back(), {.seconds = 1.3, .fragmented = true, .bFrames = 2});
    }
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
    } cases[] = {
        {"recordings", {fragmentedSegment(0), longSound, fragmentedSegment(1), fragmentedSegment(2)}},
        {"reordered pictures", reordered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> cancel{false};
        const auto copied = scratch_.file("copied.mp4");
        const auto remuxed = scratch_.file("remuxed.mp4");
        auto outcome = media::copyFragments(c.inputs, copied, {}, cancel);
        ASSERT_TRUE(outcome.has_value()) << "the recordings were not copied";
        ASSERT_TRUE(outcome->ok) << outcome->message;
        ASSERT_TRUE(media::remuxSegments(c.inputs, remuxed, {}, cancel).ok);
        auto facts = probe(copied);
        EXPECT_TRUE(facts.indexFirst);
        EXPECT_FALSE(facts.fragmented);
        EXPECT_TRUE(facts.firstVideoIsKey);

        const auto ours = packetsOf(copied);
        const auto theirs = packetsOf(remuxed);
        ASSERT_EQ(ours.size(), theirs.size());
        for (std::size_t s = 0; s < ours.size(); ++s) {
            SCOPED_TRACE("stream " + std::to_string(s));
            ASSERT_EQ(ours[s].size(), theirs[s].size());
            for (std::size_t i = 0; i < ours[s].size(); ++i) {
                ASSERT_EQ(ours[s][i].bytes, theirs[s][i].bytes) << "packet " << i;
                ASSERT_EQ(ours[s][i].flags, theirs[s][i].flags) << "packet " << i;
                ASSERT_NEAR(ours[s][i].seconds, theirs[s][i].seconds, 1e-6) << "packet " << i;
            }
        }
    }
}

TEST_F(SegmentJoinerTest, OnlyRecordingsAreCopied) {
    std::atomic<bool> cancel{false};
    const auto output = scratch_.file("not-copied.mp4");
    // Plain files, and a recording among them, go the general way; nothing is written.
    for (const auto& inputs : {std::vector<std::string>{segment(0), segment(1)},
                               std::vector<std::string>{fragmentedSegment(0), segment(1)}}) {
        EXPECT_FALSE(media::copyFragments(inputs, output, {}, cancel).has_value());
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_FALSE(std::filesystem::exists(output + ".part"));
    }
}

TEST_F(SegmentJoinerTest, ACancelledCopyLeavesNoFile) {
    std::atomic<bool> cancel{false};
    const auto output = scratch_.file("cancelled.mp4");
    auto outcome = media::copyFragments(
        {fragmentedSegment(0), fragmentedSegment(1), fragmentedSegment(2)}, output, [&](double) { cancel = true; },
        cancel);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(outcome->code, media::JoinErrorCode::cancelled);
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_FALSE(std::filesystem::exists(output + ".part"));
}

TEST_F(SegmentJoinerTest, RefusesSegmentsWhoseCodecParametersDiffer) {
    auto other = scratch_.file("small.mp4");
    makeSegment(other, {.seconds = 1.0, .width = 128, .height = 96});
    std::atomic<bool> cancel{false};
    auto output = scratch_.file("joined.mp4");
    auto outcome = media::joinSegments({segment(0), other}, output, {}, cancel);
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
        auto outcome = media::joinSegments({segment(0), bad}, output, {}, cancel);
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
        auto outcome = media::joinSegments({bad, bad}, output, {}, cancel);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.code, media::JoinErrorCode::unreadableInput);
        EXPECT_NE(outcome.message.find(c.name), std::string::npos) << outcome.message;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    // The fragmented recording as written joins.
    std::atomic<bool> cancel{false};
    EXPECT_TRUE(media::joinSegments({fragmented, fragmented}, scratch_.file("whole.mp4"), {}, cancel).ok);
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
    expectSegmentsJoinedInOrder({segment(0), segment(1)}, folder_->file("live0_joined.mp4"));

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
