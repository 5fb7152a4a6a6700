// Live and replay figures of the publisher and the player, against nginx-rtmp and s3rver on
// loopback:
// - publish-to-play latency: the publisher draws the steady clock (milliseconds, as a row of
//   black and white blocks, twice) into every picture; the player's view decodes it when the
//   picture appears. Median and p95 over --seconds of playing.
// - time to first picture: an MP4 replay from the S3 server, an RTMP live stream (GOP 2 s),
//   and the same stream as HLS; median and worst of --tries.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "dispatch/MainQueue.h"
#include "media/MoviePlayer.h"
#include "media/SegmentRemuxer.h"
#include "media/Streamer.h"
#include "media/SyntheticSource.h"
#include "support/RtmpServer.h"
#include "support/S3Server.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kWidth = 640, kHeight = 360, kFps = 15;
constexpr int kBits = 40, kBlock = 16;
constexpr int kRows[2] = {16, 48};

int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count();
}

// The stamp, drawn into the luma plane: bit i is block i of each row, white for 1.
void drawStamp(AVFrame* picture, int64_t ms) {
    for (int row : kRows)
        for (int bit = 0; bit < kBits; ++bit) {
            const uint8_t luma = (ms >> (kBits - 1 - bit)) & 1 ? 235 : 16;
            for (int y = row; y < row + kBlock; ++y)
                std::memset(picture->data[0] + y * picture->linesize[0] + bit * kBlock, luma, kBlock);
            for (int y = row / 2; y < (row + kBlock) / 2; ++y) {
                std::memset(picture->data[1] + y * picture->linesize[1] + bit * kBlock / 2, 128, kBlock / 2);
                std::memset(picture->data[2] + y * picture->linesize[2] + bit * kBlock / 2, 128, kBlock / 2);
            }
        }
}

// The stamp of a shown picture; nothing when the two rows disagree.
std::optional<int64_t> readStamp(const ui::Image& image) {
    if (image.pixelWidth() < kBits * kBlock) return std::nullopt;
    int64_t values[2] = {0, 0};
    for (int r = 0; r < 2; ++r)
        for (int bit = 0; bit < kBits; ++bit) {
            auto c = image.pixelAt(bit * kBlock + kBlock / 2, kRows[r] + kBlock / 2);
            values[r] = values[r] << 1 | ((c.red + c.green + c.blue) / 3 > 0.5 ? 1 : 0);
        }
    if (values[0] != values[1]) return std::nullopt;
    return values[0];
}

// Our publisher fed as the streaming kit feeds it (the synthetic camera and microphone in
// real time), with the clock stamp drawn into each picture just before it is encoded.
class Publisher {
public:
    explicit Publisher(const std::string& url) {
        streamer_.setVideoFps(kFps);
        streamer_.setVideoInitBitrate(800);
        streamer_.setVideoMaxBitrate(1000);
        streamer_.setVideoSize(kWidth, kHeight);
        streamer_.startStream(url);
        thread_ = std::thread([this] { run(); });
    }
    ~Publisher() {
        stop_ = true;
        thread_.join();
        streamer_.stopStream();
    }
    media::Streamer& streamer() { return streamer_; }

private:
    void run() {
        auto camera = media::SyntheticSource::camera(false, kWidth, kHeight, kFps);
        auto microphone =
            media::SyntheticSource::microphone(media::Streamer::audioSampleRate, media::Streamer::audioFrameSize);
        AVFrame* picture = av_frame_alloc();
        AVFrame* sound = av_frame_alloc();
        const auto epoch = SteadyClock::now();
        auto due = epoch;
        int64_t nextSample = 0;
        while (!stop_) {
            std::this_thread::sleep_until(due);
            const int64_t ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - epoch).count();
            if (camera->next(picture) && av_frame_make_writable(picture) >= 0) {
                drawStamp(picture, steadyMs());
                picture->pts = ms;
                streamer_.encodeVideo(picture);
            }
            const int64_t sampleEnd =
                (ms * media::Streamer::audioSampleRate / 1000) + media::Streamer::audioSampleRate / kFps;
            while (nextSample < sampleEnd && microphone->next(sound)) {
                sound->pts = nextSample;
                nextSample += sound->nb_samples;
                streamer_.encodeAudio(sound);
            }
            due += std::chrono::microseconds(1'000'000 / kFps);
        }
        av_frame_free(&picture);
        av_frame_free(&sound);
    }

    media::Streamer streamer_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

bool waitSeconds(double seconds, const std::function<bool()>& predicate) {
    return dispatch::MainQueue::shared().runUntilSeconds(predicate, seconds);
}

// Seconds from play() to the first picture in the view; nothing when none came in `limit`.
std::optional<double> timeToFirstPicture(const std::string& url, double limit) {
    auto player = media::MoviePlayer::create(url);
    const double start = bench::nowMs();
    player->play();
    bool shown = waitSeconds(limit, [&] { return player->view()->image() != nullptr; });
    const double seconds = (bench::nowMs() - start) / 1000;
    if (!shown && !player->lastError().empty()) std::fprintf(stderr, "player: %s\n", player->lastError().c_str());
    player->stop();
    if (!shown) return std::nullopt;
    return seconds;
}

struct FirstPictures {
    std::vector<double> seconds;
    int failed = 0;
};

FirstPictures firstPictures(const std::string& url, int tries, double limit) {
    FirstPictures out;
    for (int i = 0; i < tries; ++i) {
        // Tries land at different moments of the GOP.
        waitSeconds(0.137 * (i % 7) + 0.05, [] { return false; });
        if (auto s = timeToFirstPicture(url, limit))
            out.seconds.push_back(*s);
        else
            ++out.failed;
    }
    return out;
}

void printFirst(const char* what, const FirstPictures& f, const char* goal, double goalSeconds) {
    const double median = bench::median(f.seconds), worst = bench::percentile(f.seconds, 1.0);
    std::printf("%-34s %8.3f %8.3f %6d %8s %s\n", what, median, worst, f.failed, goal,
                f.failed == 0 && worst < goalSeconds ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 20;
    int tries = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atof(argv[i] + 10);
        if (std::strncmp(argv[i], "--tries=", 8) == 0) tries = std::max(1, std::atoi(argv[i] + 8));
    }
    dispatch::MainQueue::shared().adoptCurrentThread();
    testsupport::RtmpServer server({.hls = true});
    if (!server.isRunning()) {
        std::fprintf(stderr, "nginx did not start: %s\n", server.errorLog().c_str());
        return 1;
    }
    const std::string url = server.streamUrl("bench");
    Publisher publisher(url);
    if (!waitSeconds(10, [&] { return publisher.streamer().streamState() == media::StreamState::connected; })) {
        std::fprintf(stderr, "the publisher did not connect: %s\n", publisher.streamer().lastError().c_str());
        return 1;
    }

    // Latency, after the first two seconds of playing.
    std::vector<double> latencies;
    int unreadable = 0;
    {
        auto player = media::MoviePlayer::create(url);
        player->play();
        std::shared_ptr<const ui::Image> last;
        double started = -1;
        waitSeconds(seconds + 15, [&] {
            auto image = player->view()->image();
            if (!image || image == last) return !player->lastError().empty();
            last = image;
            const int64_t now = steadyMs();
            if (started < 0) started = bench::nowMs();
            if (bench::nowMs() - started < 2000) return false;
            if (auto stamp = readStamp(*image))
                latencies.push_back(double(now - *stamp));
            else
                ++unreadable;
            return bench::nowMs() - started > seconds * 1000;
        });
        if (!player->lastError().empty()) std::fprintf(stderr, "player: %s\n", player->lastError().c_str());
    }

    // First pictures: live RTMP, HLS once its playlist is there, and an MP4 replay.
    auto rtmp = firstPictures(url, tries, 10);
    waitSeconds(20, [&] { return std::filesystem::exists(server.hlsPlaylist("bench")); });
    auto hls = firstPictures(server.hlsUrl("bench"), tries, 10);

    bench::Scratch scratch;
    const std::string segment = scratch.file("live_0.mp4"), replay = scratch.file("replay.mp4");
    FirstPictures mp4;
    std::atomic<bool> cancel{false};
    if (bench::makeRecording(segment, 60, kWidth, kHeight, 800) &&
        media::remuxSegments({segment, segment}, replay, {}, cancel).ok) {
        testsupport::S3Server s3;
        std::ifstream in(replay, std::ios::binary);
        const std::string body((std::istreambuf_iterator<char>(in)), {});
        httplib::Client client("127.0.0.1", s3.port());
        auto put = client.Put("/video/site42/bench.mp4", body, "video/mp4");
        if (put && put->status == 200) mp4 = firstPictures(s3.origin() + "/video/site42/bench.mp4", tries, 10);
    }

    std::printf("\npublish-to-play latency, %dx%d at %d fps through nginx-rtmp, %zu pictures (%d unreadable)\n", kWidth,
                kHeight, kFps, latencies.size(), unreadable);
    std::printf("  median %.0f ms (goal < 100: %s), p95 %.0f ms (goal < 250: %s), min %.0f, max %.0f\n",
                bench::median(latencies), bench::median(latencies) < 100 ? "met" : "missed",
                bench::percentile(latencies, 0.95), bench::percentile(latencies, 0.95) < 250 ? "met" : "missed",
                bench::percentile(latencies, 0), bench::percentile(latencies, 1));
    std::printf("\ntime to first picture, %d tries each (s)\n", tries);
    std::printf("%-34s %8s %8s %6s %8s\n", "source", "median", "worst", "failed", "goal");
    printFirst("MP4 replay from s3rver (2 min)", mp4, "< 0.3", 0.3);
    printFirst("RTMP live (GOP 2 s)", rtmp, "<= 2.3", 2.3);
    printFirst("HLS live (1 s fragments)", hls, "-", 1e9);
    return 0;
}
