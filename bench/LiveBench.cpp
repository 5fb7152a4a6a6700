// Live and replay figures of the publisher and the player, against nginx-rtmp and s3rver on
// loopback:
// - publish-to-play latency: the publisher draws the steady clock (milliseconds, as a row of
//   black and white blocks, twice) into every picture; the player's view decodes it when the
//   picture appears. Median and p95 over --seconds of playing.
// - time to first picture of an MP4 replay as the app meets it: stored in s3rver and played
//   over HTTPS through the signature-checking TLS front, with the certificate checked. Its
//   anchor, in the same rounds (who goes first alternates), is a bare FFmpeg reader on the
//   same URL with the same TLS checks: open, read the stream's facts, decode the first
//   picture. Median and range of --rounds rounds (at least 5).
// - time to first picture of an RTMP live stream (GOP 2 s) and of the same stream as HLS;
//   median and worst of --tries.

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
#include "net/NetworkSettings.h"
#include "net/TrustBundleFile.h"
#include "support/CertificateAuthority.h"
#include "support/RtmpServer.h"
#include "support/S3Server.h"
#include "support/S3VerifyingFront.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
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

// The anchor: seconds until a bare FFmpeg reader, with the player's TLS checks, has decoded
// the first picture of `url`; nothing when it cannot.
std::optional<double> bareFirstPicture(const std::string& url, const std::string& caFile) {
    const double start = bench::nowMs();
    AVFormatContext* input = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "tls_verify", "1", 0);
    av_dict_set(&options, "ca_file", caFile.c_str(), 0);
    int result = avformat_open_input(&input, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) return std::nullopt;
    std::optional<double> seconds;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    const int video = avformat_find_stream_info(input, nullptr) >= 0
                          ? av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    if (video >= 0) {
        const AVCodec* codec = avcodec_find_decoder(input->streams[video]->codecpar->codec_id);
        decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (decoder && avcodec_parameters_to_context(decoder, input->streams[video]->codecpar) >= 0 &&
            avcodec_open2(decoder, codec, nullptr) >= 0) {
            while (!seconds && av_read_frame(input, packet) >= 0) {
                if (packet->stream_index == video && avcodec_send_packet(decoder, packet) >= 0 &&
                    avcodec_receive_frame(decoder, picture) >= 0) {
                    seconds = (bench::nowMs() - start) / 1000;
                }
                av_packet_unref(packet);
            }
        }
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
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
    int rounds = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atof(argv[i] + 10);
        if (std::strncmp(argv[i], "--tries=", 8) == 0) tries = std::max(1, std::atoi(argv[i] + 8));
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(5, std::atoi(argv[i] + 9));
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

    // The replay, stored as the app stores it and fetched over HTTPS through the front.
    testsupport::CertificateAuthority authority("QVSite Bench CA");
    auto identity = authority.issue({"localhost"}, {"127.0.0.1"});
    net::NetworkSettings::shared().addTrustedCaFile(authority.certificateFile());
    bench::Scratch scratch;
    const std::string segment = scratch.file("live_0.mp4"), replay = scratch.file("replay.mp4");
    FirstPictures mp4, anchor;
    std::atomic<bool> cancel{false};
    if (bench::makeRecording(segment, 60, kWidth, kHeight, 800) &&
        media::remuxSegments({segment, segment}, replay, {}, cancel).ok) {
        testsupport::S3Server s3;
        testsupport::S3VerifyingFront front(s3.port(), {"QVBENCHKEY", "bench-secret", "", "tj"}, identity);
        std::ifstream in(replay, std::ios::binary);
        const std::string body((std::istreambuf_iterator<char>(in)), {});
        httplib::Client client("127.0.0.1", s3.port());
        auto put = client.Put("/video/site42/bench.mp4", body, "video/mp4");
        const std::string replayUrl = front.origin() + "/video/site42/bench.mp4";
        const std::string caFile = net::TrustBundleFile::current();
        if (put && put->status == 200) {
            // One of each first, so that the server and the page cache are warm.
            timeToFirstPicture(replayUrl, 10);
            bareFirstPicture(replayUrl, caFile);
            for (int round = 0; round < rounds; ++round) {
                for (int side = 0; side < 2; ++side) {
                    const bool player = (side + round) % 2 == 0;
                    auto s = player ? timeToFirstPicture(replayUrl, 10) : bareFirstPicture(replayUrl, caFile);
                    auto& into = player ? mp4 : anchor;
                    if (s)
                        into.seconds.push_back(*s);
                    else
                        ++into.failed;
                }
            }
        }
    }

    std::printf("\npublish-to-play latency, %dx%d at %d fps through nginx-rtmp, %zu pictures (%d unreadable)\n", kWidth,
                kHeight, kFps, latencies.size(), unreadable);
    std::printf("  median %.0f ms (goal < 100: %s), p95 %.0f ms (goal < 250: %s), min %.0f, max %.0f\n",
                bench::median(latencies), bench::median(latencies) < 100 ? "met" : "missed",
                bench::percentile(latencies, 0.95), bench::percentile(latencies, 0.95) < 250 ? "met" : "missed",
                bench::percentile(latencies, 0), bench::percentile(latencies, 1));
    std::printf("\ntime to first picture, %d tries each (s)\n", tries);
    std::printf("%-34s %8s %8s %6s %8s\n", "source", "median", "worst", "failed", "goal");
    printFirst("RTMP live (GOP 2 s)", rtmp, "<= 2.3", 2.3);
    printFirst("HLS live (1 s fragments)", hls, "-", 1e9);

    std::printf(
        "\nMP4 replay (2 min) over HTTPS through the TLS front, first picture, %d rounds (s): medians,\n"
        "ranges in brackets\n",
        rounds);
    auto player = bench::spread(mp4.seconds), bare = bench::spread(anchor.seconds);
    std::printf("  %-40s %6.3f (%.3f-%.3f) %d failed\n", "MoviePlayer, to the picture in its view", player.median,
                player.low, player.high, mp4.failed);
    std::printf("  %-40s %6.3f (%.3f-%.3f) %d failed\n", "anchor: bare FFmpeg, to the first decode", bare.median,
                bare.low, bare.high, anchor.failed);
    std::vector<double> ratio;
    for (size_t i = 0; i < std::min(mp4.seconds.size(), anchor.seconds.size()); ++i)
        ratio.push_back(mp4.seconds[i] / anchor.seconds[i]);
    auto x = bench::spread(ratio);
    std::printf("  player against the anchor: %.2fx (%.2f-%.2f)\n", x.median, x.low, x.high);
    const bool met = mp4.failed == 0 && anchor.failed == 0 && !mp4.seconds.empty() && player.high < 0.3;
    std::printf("  goal, every round's first picture < 0.3 s: %s\n", met ? "met" : "missed");
    return 0;
}
