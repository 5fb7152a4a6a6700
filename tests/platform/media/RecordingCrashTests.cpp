#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "MediaFixtures.h"
#include "dispatch/MainQueue.h"
#include "media/SegmentJoiner.h"
#include "media/StreamingKit.h"
#include "support/FreshDeathTests.h"
#include "support/IoWait.h"
#include "ui/views/View.h"

namespace {

// Where the recording child writes; set by the test for the child it starts.
constexpr const char* kRecordingPathVariable = "QV_TEST_KILLED_RECORDING";

uint32_t bigEndian32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

// The boxes directly inside [begin, end) that lie wholly in it: type and extent.
struct Box {
    std::string type;
    size_t begin, end;
};
std::vector<Box> boxesIn(const std::string& bytes, size_t begin, size_t end) {
    std::vector<Box> boxes;
    while (begin + 8 <= end) {
        const size_t size = bigEndian32(bytes, begin);
        if (size < 8 || size > end - begin) break;
        boxes.push_back({bytes.substr(begin + 4, 4), begin, begin + size});
        begin += size;
    }
    return boxes;
}

// Samples per track in the fragments that reached the file whole (a "moof" with its "mdat").
struct WholeFragments {
    int count = 0;
    std::map<uint32_t, int> samples;  // track id -> samples
};
WholeFragments wholeFragments(const std::string& bytes) {
    WholeFragments whole;
    auto top = boxesIn(bytes, 0, bytes.size());
    for (size_t i = 0; i + 1 < top.size(); ++i) {
        if (top[i].type != "moof" || top[i + 1].type != "mdat") continue;
        ++whole.count;
        for (const auto& traf : boxesIn(bytes, top[i].begin + 8, top[i].end)) {
            if (traf.type != "traf") continue;
            uint32_t track = 0;
            for (const auto& box : boxesIn(bytes, traf.begin + 8, traf.end)) {
                if (box.type == "tfhd") track = bigEndian32(bytes, box.begin + 12);
                if (box.type == "trun") whole.samples[track] += int(bigEndian32(bytes, box.begin + 12));
            }
        }
    }
    return whole;
}

// The child: records with the kit until three fragments are on disk, then dies by SIGKILL
// in the middle of the fourth, with no chance to finish anything.
void recordUntilKilled(const std::string& path) {
    media::StreamingKit kit;
    kit.setCaptureDimension(320, 180);
    kit.startPreview(ui::View::create({0, 0, 320, 180}));
    if (!kit.streamerBase().startBypassRecord("file://" + path)) std::_Exit(2);
    bool three = testsupport::waitFor([&] {
        return kit.streamerBase().bypassRecordDuration() > 6.2 && wholeFragments(mediatest::readBytes(path)).count >= 3;
    });
    if (!three) std::_Exit(3);
    std::raise(SIGKILL);
}

struct JoinWatch : media::SegmentJoinerDelegate {
    void joinFailed(int, const std::string& message) override { failure = message; }
    void joinFinished(const std::string& url) override { joined = url; }
    void joinProgress(double) override {}
    std::optional<std::string> failure, joined;
};

}  // namespace

TEST(RecordingCrashTest, EveryFinishedFragmentSurvivesAKillDuringRecording) {
    // The child records into the parent's folder.
    testsupport::FreshDeathTests fresh;
    std::optional<mediatest::ScratchFolder> folder;
    const std::string path = fresh.shared(kRecordingPathVariable, [&] {
        folder.emplace();
        return folder->file("room_0.mp4");
    });
    EXPECT_EXIT(recordUntilKilled(path), testing::KilledBySignal(SIGKILL), "");

    const std::string bytes = mediatest::readBytes(path);
    WholeFragments whole = wholeFragments(bytes);
    ASSERT_GE(whole.count, 3);
    const int videoSamples = whole.samples[1], audioSamples = whole.samples[2];
    ASSERT_GT(videoSamples, 0);
    ASSERT_GT(audioSamples, 0);

    // The demuxer reads every picture and every block of sound of the whole fragments.
    auto facts = mediatest::probe(path);
    ASSERT_TRUE(facts.readable);
    EXPECT_TRUE(facts.firstVideoIsKey);
    EXPECT_GE(facts.videoPackets, videoSamples);
    EXPECT_GE(facts.audioPackets, audioSamples);

    // The joiner makes a whole file of it, with all of them.
    auto watch = std::make_shared<JoinWatch>();
    media::SegmentJoiner joiner;
    joiner.setDelegate(watch);
    ASSERT_TRUE(joiner.setFileUrls({"file://" + path}));
    joiner.start();
    ASSERT_TRUE(testsupport::waitFor([&] { return watch->failure || watch->joined; }));
    ASSERT_TRUE(watch->joined) << *watch->failure;
    auto joined = mediatest::probe(watch->joined->substr(7));
    ASSERT_TRUE(joined.readable);
    EXPECT_TRUE(joined.indexFirst);
    EXPECT_EQ(joined.videoPackets, facts.videoPackets);
    EXPECT_EQ(joined.audioPackets, facts.audioPackets);
    EXPECT_NEAR(joined.seconds, facts.seconds, 0.2);
    EXPECT_GE(joined.seconds, 2.0 * whole.count - 0.2);
}
