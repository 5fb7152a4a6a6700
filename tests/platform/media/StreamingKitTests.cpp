/*
 * Runs the streaming kit end to end: synthetic cameras and a microphone feed real encoders, whose
 * output goes to a local RTMP server, optionally behind TLS, or to MP4 files. The tests judge the
 * result from the far side, through a player, the server's log or a probe of the file, as well as
 * through the kit's own states. One helper holds a configured kit and gathers its log lines and
 * state changes, which tests compare as whole sequences. Work that finishes later is awaited with
 * waitFor; a check made without a wait asserts that the call had already done its work on return.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "MediaFixtures.h"
#include "dispatch/MainQueue.h"
#include "media/MoviePlayer.h"
#include "media/SegmentRemuxer.h"
#include "media/StreamingKit.h"
#include "media/SyntheticSource.h"
#include "support/CertificateAuthority.h"
#include "support/IoWait.h"
#include "support/MediaFileFacts.h"
#include "support/RtmpServer.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TlsFront.h"
#include "ui/controllers/Snapshot.h"
#include "ui/views/View.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace {

using media::RecordState;
using media::StreamState;

// The camera's corner patch: red-orange for the back camera, blue for the front one.
enum class Patch { none, back, front };

// Samples a single pixel a tenth of the way in from the top left, which is (32, 18) in a 320x180
// picture. The thresholds leave room for colors shifted by encoding, yet a white or gray pixel
// gives none, because red and blue are then alike. A missing image also gives none, so a wait can
// poll this before the first picture arrives.
Patch patchOf(const std::shared_ptr<const ui::Image>& image) {
    if (!image) return Patch::none;
    auto color = image->pixelAt(image->pixelWidth() / 10, image->pixelHeight() / 10);
    if (color.red > 0.6 && color.blue < 0.35) return Patch::back;
    if (color.blue > 0.6 && color.red < 0.35) return Patch::front;
    return Patch::none;
}

// A kit set up as the broadcast screen sets it, at a small picture size.
struct KitUnderTest {
    // The callbacks capture this, so an instance has to stay where it was built; the tests keep it
    // as a local and take references into it.
    KitUnderTest() {
        kit.setCameraPosition(media::CameraPosition::back);
        kit.setVideoOrientation(3);
        kit.setCaptureDimension(320, 180);
        auto& streamer = kit.streamerBase();
        streamer.setVideoCodec(media::VideoCodec::h264);
        streamer.setVideoInitBitrate(800);
        streamer.setVideoMaxBitrate(1000);
        streamer.setVideoMinBitrate(0);
        streamer.setAudioBitrate(48);
        streamer.setShouldEnableStatistics(true);
        streamer.setVideoFps(15);
        // Lines are kept from the very start, so a test can also assert that something was never
        // logged, such as a stream key.
        streamer.setLogCallback([this](const std::string& line) { log.push_back(line); });
        streamer.setStreamStateCallback([this](StreamState state) {
            // State changes have to be delivered on the main thread; one that came on another
            // thread would fail whichever test is running.
            EXPECT_TRUE(dispatch::MainQueue::shared().isMainThread());
            streamStates.push_back(state);
        });
        streamer.setRecordStateCallback([this](RecordState state) { recordStates.push_back(state); });
    }
    bool logMentions(const std::string& text) const {
        for (const auto& line : log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    std::vector<std::string> log;
    // Keeps every state in the order reported, so that comparing the whole vector also catches a
    // repeated or superfluous change.
    std::vector<StreamState> streamStates;
    std::vector<RecordState> recordStates;
    std::shared_ptr<ui::View> root = ui::View::create({0, 0, 320, 180});
    // Declared last and so destroyed first: the vectors its callbacks append to still exist while
    // the kit shuts down.
    media::StreamingKit kit;
};

// Takes the server's own log as proof that a publish arrived. The closing quote belongs to the
// search text, so "room7" is not found in an entry for "room70".
bool published(const testsupport::RtmpServer& server, const std::string& stream) {
    return server.errorLog().find("publish: name='" + stream + "'") != std::string::npos;
}

TEST(StreamingKitTest, PublishesTheSelectedCameraToTheServerAndSwitchesWhileRunning) {
    testsupport::RtmpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorLog();
    KitUnderTest under;
    auto& kit = under.kit;
    kit.startPreview(under.root);
    ASSERT_EQ(under.root->subviews().front(), kit.previewView());
    EXPECT_EQ(kit.previewView()->frame(), (ui::Rect{0, 0, 320, 180}));

    // The query stands for a push credential. The player further down opens the same stream
    // without it, and the log may show only that a query was there.
    kit.streamerBase().startStream(server.streamUrl("room7") + "?txSecret=secret123");
    // Waits for the end of connecting, not for connected, so a refused push ends the wait early
    // and the next line prints its error.
    ASSERT_TRUE(testsupport::waitFor([&] { return kit.streamerBase().streamState() != StreamState::connecting; }));
    ASSERT_EQ(kit.streamerBase().streamState(), StreamState::connected) << kit.streamerBase().lastError();
    // The streamer's state is only its own view; the server's log confirms that the stream got
    // there under the right name.
    ASSERT_TRUE(testsupport::waitFor([&] { return published(server, "room7"); })) << server.errorLog();
    ASSERT_TRUE(testsupport::waitFor([&] { return patchOf(kit.previewView()->image()) == Patch::back; }));
    // The preview draws like any view.
    EXPECT_EQ(patchOf(ui::Image::fromData(ui::snapshot(*under.root))), Patch::back);

    auto player = media::MoviePlayer::create(server.streamUrl("room7"));
    player->setIoTimeout(testsupport::ioTimeoutSeconds);
    player->play();
    // An error ends the wait as well, so a player that failed is reported with its message at once
    // and not as a time-out.
    ASSERT_TRUE(testsupport::waitFor([&] { return player->framesShown() >= 5 || !player->lastError().empty(); }));
    ASSERT_TRUE(player->lastError().empty()) << player->lastError();
    EXPECT_EQ(player->view()->image()->pixelWidth(), 320);
    EXPECT_EQ(player->view()->image()->pixelHeight(), 180);
    EXPECT_EQ(patchOf(player->view()->image()), Patch::back);
    // The view gets a frame of the picture's own size before it is drawn, so that patchOf's sample
    // point lands inside the patch.
    player->view()->setFrame({0, 0, 320, 180});
    EXPECT_EQ(patchOf(ui::Image::fromData(ui::snapshot(*player->view()))), Patch::back);

    // Neither the push nor the player is restarted here. The new patch must therefore reach the
    // player over the running stream, and the switch back proves that it works in both directions.
    kit.switchCamera();
    EXPECT_EQ(kit.cameraPosition(), media::CameraPosition::front);
    ASSERT_TRUE(testsupport::waitFor([&] { return patchOf(player->view()->image()) == Patch::front; }));
    EXPECT_TRUE(testsupport::waitFor([&] { return patchOf(kit.previewView()->image()) == Patch::front; }));
    kit.switchCamera();
    ASSERT_TRUE(testsupport::waitFor([&] { return patchOf(player->view()->image()) == Patch::back; }));
    player->stop();

    kit.streamerBase().stopStream();
    // Compared straight after stopStream, so idle must have been reported before the call
    // returned. The sequence also shows that the two camera switches caused no state change.
    EXPECT_EQ(under.streamStates, (std::vector{StreamState::connecting, StreamState::connected,
                                               StreamState::disconnecting, StreamState::idle}));
    // The logged address keeps host, port and path, while everything after the question mark is
    // replaced by an ellipsis.
    EXPECT_TRUE(under.logMentions("rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live/room7?…"));
    EXPECT_FALSE(under.logMentions("secret123"));
}

TEST(StreamingKitTest, RecordsKeyFrameSegmentsAcrossABackgroundAndAResume) {
    mediatest::ScratchFolder folder;
    KitUnderTest under;
    auto& kit = under.kit;
    auto& streamer = kit.streamerBase();
    kit.startPreview(under.root);
    auto first = folder.file("room0.mp4");
    auto second = folder.file("room1.mp4");

    ASSERT_TRUE(streamer.startBypassRecord("file://" + first));
    // Past the second key frame, so that the first fragment is in the file.
    ASSERT_TRUE(testsupport::waitFor([&] { return streamer.bypassRecordDuration() >= 2.5; }));
    kit.appEnterBackground();
    // Read after the kit has gone to the background, and kept because the count starts over with
    // the next segment. It is later compared with the length of the file.
    const double firstLength = streamer.bypassRecordDuration();
    EXPECT_TRUE(kit.isInBackground());
    // The file is readable while it is still being written.
    EXPECT_TRUE(mediatest::probe(first).readable);

    // The next segment opens before capture resumes: a resumed capture would still write to
    // the open one, stamped after the time in the background.
    ASSERT_TRUE(streamer.startBypassRecord("file://" + second));
    // The duration belongs to the open segment alone: it falls from 2.5 seconds or more to nearly
    // nothing when the second file starts.
    EXPECT_LT(streamer.bypassRecordDuration(), firstLength);
    kit.appBecomeActive();
    ASSERT_TRUE(testsupport::waitFor([&] { return streamer.bypassRecordDuration() >= 1.0; }));
    streamer.stopBypassRecord();
    // Taken after the stop, when the count is final; stopping must leave the value readable.
    const double secondLength = streamer.bypassRecordDuration();
    EXPECT_GE(secondLength, 1.0);
    EXPECT_EQ(streamer.recordState(), RecordState::stopped);
    // Moving from one segment to the next reports a second recording with no stopped in between,
    // as only the explicit stop ends the recording.
    EXPECT_EQ(under.recordStates, (std::vector{RecordState::recording, RecordState::recording, RecordState::stopped}));

    for (auto [path, length] : {std::pair{first, firstLength}, std::pair{second, secondLength}}) {
        SCOPED_TRACE(path);
        auto facts = mediatest::probe(path);
        ASSERT_TRUE(facts.readable);
        EXPECT_TRUE(facts.fragmented);
        // Each segment has to begin with a key frame at time zero, or it could not be played by
        // itself: a later segment must not carry on the timestamps of the one before.
        EXPECT_TRUE(facts.firstVideoIsKey);
        EXPECT_NEAR(facts.firstVideoSeconds, 0, 0.001);
        EXPECT_GT(facts.audioPackets, 0);
        // At 15 pictures a second, 0.2 seconds is the length of three pictures.
        EXPECT_NEAR(facts.seconds, length, 0.2);
    }
    // The segments share their encoders, so they join.
    std::atomic<bool> cancel{false};
    auto joined = folder.file("joined.mp4");
    // The paths are given in playing order, and the cancel flag stays false throughout, so the
    // joined length should be the sum of both.
    auto outcome = media::remuxSegments({first, second}, joined, {}, cancel);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_NEAR(mediatest::probe(joined).seconds, firstLength + secondLength, 0.3);
}

TEST(StreamingKitTest, ASegmentThatCannotBeFinishedAsTheNextStartsIsReported) {
    mediatest::ScratchFolder folder;
    KitUnderTest under;
    auto& kit = under.kit;
    auto& streamer = kit.streamerBase();
    kit.startPreview(under.root);
    auto first = folder.file("full0.mp4");
    auto second = folder.file("full1.mp4");

    ASSERT_TRUE(streamer.startBypassRecord("file://" + first));
    // Past the second key frame: the pictures since then wait in memory for their fragment's end.
    ASSERT_TRUE(testsupport::waitFor([&] { return streamer.bypassRecordDuration() >= 2.5; }));
    // Capture is paused first, so the fragment left in memory is written by the segment change
    // below, while the limit is in force.
    kit.appEnterBackground();
    {
        // The disk fills: the first segment cannot grow by its last fragment, while the next
        // one's few header bytes still fit.
        testsupport::ScopedFileSizeLimit full(std::filesystem::file_size(first));
        // Succeeds although closing the first file fails, since the result speaks for the new
        // segment only. The limit ends with this block, before capture resumes, so the second file
        // can grow.
        EXPECT_TRUE(streamer.startBypassRecord("file://" + second));
    }
    // The error belongs to the first segment and comes before the second one's recording; a caller
    // that looked only at the final state would miss it.
    EXPECT_EQ(under.recordStates, (std::vector{RecordState::recording, RecordState::error, RecordState::recording}));
    EXPECT_TRUE(under.logMentions("record: cannot")) << streamer.lastError();
    kit.appBecomeActive();
    // The failure must not stick to the recorder: the second segment goes on counting, stops
    // normally and leaves a readable file.
    ASSERT_TRUE(testsupport::waitFor([&] { return streamer.bypassRecordDuration() >= 0.5; }));
    streamer.stopBypassRecord();
    EXPECT_EQ(streamer.recordState(), RecordState::stopped);
    EXPECT_TRUE(mediatest::probe(second).readable);
}

TEST(StreamingKitTest, OnlyRtmpAddressesArePushedAndFailuresAreReported) {
    struct Case {
        const char* name;
        // An empty optional means that no address was given at all, which has its own message,
        // unlike an address with the wrong scheme.
        std::optional<std::string> url;
        const char* message;
    } cases[] = {
        {"none", std::nullopt, "no push address"},
        {"http", "http://127.0.0.1:1/live/room?key=secret123", "only rtmp and rtmps"},
        {"file", "file:///tmp/room.flv", "only rtmp and rtmps"},
        {"not a URL", "live room", "only rtmp and rtmps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new kit for each case, so that no error text or log line is left over from the case
        // before.
        KitUnderTest under;
        under.kit.streamerBase().startStream(c.url);
        // Checked without a wait: an unusable address is refused inside startStream itself, before
        // any connection is tried.
        EXPECT_EQ(under.kit.streamerBase().streamState(), StreamState::error);
        EXPECT_NE(under.kit.streamerBase().lastError().find(c.message), std::string::npos);
        EXPECT_FALSE(under.logMentions("secret123"));
    }
}

TEST(StreamingKitTest, AnUnreachableServerEndsInAnErrorThatHidesTheKey) {
    KitUnderTest under;
    auto& streamer = under.kit.streamerBase();
    under.kit.startPreview(under.root);
    int port = 0;
    {
        // Started only to learn a port number; it is gone at the end of the block, so the push
        // finds nobody there.
        testsupport::RtmpServer gone;
        port = gone.port();
    }
    streamer.startStream("rtmp://127.0.0.1:" + std::to_string(port) + "/live/room?txSecret=secret123");
    ASSERT_TRUE(testsupport::waitFor([&] { return streamer.streamState() == StreamState::error; }));
    // The message still names the path, which helps to find the wrong address, but shows the query
    // only as an ellipsis.
    EXPECT_NE(streamer.lastError().find("/live/room?…"), std::string::npos) << streamer.lastError();
    EXPECT_FALSE(under.logMentions("secret123"));
    // A failed push leaves the preview running. The first operand skips the wait if pictures have
    // already been drawn.
    EXPECT_TRUE(under.kit.previewFrames() > 0 || testsupport::waitFor([&] { return under.kit.previewFrames() > 0; }));
}

TEST(StreamingKitTest, StoppingAPushToAStalledServerReturnsAtOnce) {
    // A port that takes the connection and never answers the handshake.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the kernel picks a free one at bind; getsockname then writes
    // the chosen port back into this struct.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::listen(fd, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);

    KitUnderTest under;
    under.kit.startPreview(under.root);
    auto& streamer = under.kit.streamerBase();
    streamer.startStream("rtmp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/live/room");
    // startStream returns while the handshake is still pending, so the stop below really
    // interrupts a connection attempt.
    EXPECT_EQ(streamer.streamState(), StreamState::connecting);
    auto started = std::chrono::steady_clock::now();
    streamer.stopStream();
    // The clock covers stopStream alone. A stop that sat out the unanswered handshake would exceed
    // the bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(streamer.streamState(), StreamState::idle);
    ::close(fd);
}

TEST(StreamingKitTest, PublishesAndPlaysOverRtmpsWithVerifiedCertificates) {
    testsupport::RtmpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorLog();
    testsupport::CertificateAuthority authority;
    // The front accepts TLS and stands before the server's plain RTMP port. Its certificate has to
    // cover the loopback address, because the addresses below use that and not the host name.
    testsupport::TlsFront front(server.port(), authority.issue({"localhost"}, {"127.0.0.1"}));
    const std::string secure = "rtmps://127.0.0.1:" + std::to_string(front.port()) + "/live/";

    // A publisher that does not know the authority refuses the server, whatever it answers.
    {
        KitUnderTest untrusting;
        untrusting.kit.startPreview(untrusting.root);
        untrusting.kit.streamerBase().startStream(secure + "stranger");
        ASSERT_TRUE(
            testsupport::waitFor([&] { return untrusting.kit.streamerBase().streamState() == StreamState::error; }));
        // The refusal comes during the TLS handshake, so no publish command may have reached the
        // RTMP server behind the front.
        EXPECT_FALSE(published(server, "stranger"));
    }

    KitUnderTest under;
    auto& streamer = under.kit.streamerBase();
    // Set before startStream, since the certificate is checked while connecting. The player below
    // is given the same file before it plays.
    streamer.setCertificateAuthorityFile(authority.certificateFile());
    under.kit.startPreview(under.root);
    streamer.startStream(secure + "room9");
    ASSERT_TRUE(testsupport::waitFor([&] {
        return streamer.streamState() == StreamState::connected || streamer.streamState() == StreamState::error;
    }));
    ASSERT_EQ(streamer.streamState(), StreamState::connected) << streamer.lastError();
    ASSERT_TRUE(testsupport::waitFor([&] { return published(server, "room9"); })) << server.errorLog();

    auto player = media::MoviePlayer::create(secure + "room9");
    player->setCertificateAuthorityFile(authority.certificateFile());
    player->setIoTimeout(testsupport::ioTimeoutSeconds);
    player->play();
    ASSERT_TRUE(testsupport::waitFor([&] { return player->framesShown() >= 5 || !player->lastError().empty(); }));
    EXPECT_TRUE(player->lastError().empty()) << player->lastError();
    EXPECT_EQ(patchOf(player->view()->image()), Patch::back);
    player->stop();
    streamer.stopStream();
}

// After a stall the capture skips ahead, so the picture before a stop may come long after the
// one before it. The file lasts as long as the recorder counted: its last picture is not held
// for the length of the gap.
TEST(StreamingKitTest, ASegmentFileLastsWhatTheRecorderCountedWhateverGapPrecedesItsLastPicture) {
    constexpr int fps = 15;
    constexpr int64_t rate = media::Streamer::audioSampleRate;
    // The first gap is the usual spacing, 1000 / 15 = 66 ms in whole numbers, and serves as the
    // comparison for the two stalls.
    for (int64_t gapMilliseconds : {int64_t(1000 / fps), int64_t(1200), int64_t(3000)}) {
        SCOPED_TRACE(gapMilliseconds);
        mediatest::ScratchFolder folder;
        // Driven directly, with no kit around it: the test chooses every timestamp, so a gap of
        // three seconds takes no real waiting.
        media::Streamer streamer;
        streamer.setVideoFps(fps);
        streamer.setVideoSize(320, 180);
        const auto path = folder.file("gap.mp4");
        ASSERT_TRUE(streamer.startBypassRecord("file://" + path));
        auto camera = media::SyntheticSource::camera(false, 320, 180, fps);
        auto microphone = media::SyntheticSource::microphone(rate, media::Streamer::audioFrameSize);
        ASSERT_TRUE(camera && microphone);
        AVFrame* picture = av_frame_alloc();
        AVFrame* sound = av_frame_alloc();
        int64_t nextSample = 0;
        // One picture and its sound, stamped as the kit's capture stamps them.
        auto capture = [&](int64_t milliseconds) {
            ASSERT_TRUE(camera->next(picture));
            picture->pts = milliseconds;
            streamer.encodeVideo(picture);
            const int64_t sampleNow = milliseconds * rate / 1000;
            // Sound more than half a second behind the picture jumps to the picture's time. The 66
            // ms gap leaves it running on, while 1200 and 3000 ms make it skip, so the sound has
            // the same hole as the pictures.
            if (nextSample < sampleNow - rate / 2) nextSample = sampleNow;
            // Fills up to the end of this picture's share, rate / fps samples, and may overshoot
            // by part of a sound frame. The overshoot is kept in nextSample, so the next call
            // produces correspondingly less.
            while (nextSample < sampleNow + rate / fps && microphone->next(sound)) {
                sound->pts = nextSample;
                nextSample += sound->nb_samples;
                streamer.encodeAudio(sound);
            }
        };
        // Fewer pictures than a group holds, so that the last one is not a key frame.
        int64_t milliseconds = 0;
        // Pictures fall at 0, 66, 132 and so on up to 924 ms, and the loop leaves milliseconds at
        // 990.
        for (int i = 0; i < fps; ++i, milliseconds += 1000 / fps) capture(milliseconds);
        // Steps back to the last picture, 990 - 66 = 924, and adds the gap: the final picture
        // comes at 990, 2124 or 3924 ms.
        capture(milliseconds - 1000 / fps + gapMilliseconds);
        streamer.stopBypassRecord();
        av_frame_free(&picture);
        av_frame_free(&sound);
        ASSERT_EQ(streamer.recordState(), RecordState::stopped);
        // The length the file's own tables give it.
        auto facts = testsupport::MediaFileFacts::read(path);
        ASSERT_TRUE(facts.readable);
        // The tolerance is far below the longer gaps, so a last picture held for another 1.2 or 3
        // seconds would fail here.
        EXPECT_NEAR(facts.seconds, streamer.bypassRecordDuration(), 0.1);
    }
}

}  // namespace
