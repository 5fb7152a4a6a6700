#include "media/MoviePlayer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "dispatch/MainQueue.h"
#include "foundation/NotificationCenter.h"
#include "media/AvError.h"
#include "media/MediaUrl.h"
#include "net/TrustBundleFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace media {

using SteadyClock = std::chrono::steady_clock;

// What the main thread and one playback thread share. A new play from the start makes a new
// session; reports of an old session are ignored.
struct MoviePlayer::Session {
    std::atomic<bool> abort{false};
    // Steady-clock nanoseconds after which the current I/O call gives up; 0 while none runs.
    std::atomic<int64_t> deadline{0};
    // Set once a call gave up for want of data. FFmpeg keeps that failure and hands it out
    // again on a later read, by when a new deadline stands.
    std::atomic<bool> ranOutOfTime{false};
    std::atomic<double> position{0};
    std::mutex mutex;
    std::condition_variable wake;
    bool paused = false;  // under mutex

    static int interrupt(void* opaque) {
        auto* session = static_cast<Session*>(opaque);
        if (session->abort) return 1;
        int64_t deadline = session->deadline;
        if (deadline == 0 || SteadyClock::now().time_since_epoch().count() <= deadline) return 0;
        session->ranOutOfTime = true;
        return 1;
    }
    void armDeadline(double seconds) {
        deadline = (SteadyClock::now() +
                    std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds)))
                       .time_since_epoch()
                       .count();
    }
};

namespace {

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

ui::ContentMode contentModeFor(MovieScalingMode mode) {
    switch (mode) {
        case MovieScalingMode::none:
            return ui::ContentMode::Center;
        case MovieScalingMode::aspectFit:
            return ui::ContentMode::ScaleAspectFit;
        case MovieScalingMode::aspectFill:
            return ui::ContentMode::ScaleAspectFill;
        case MovieScalingMode::fill:
            return ui::ContentMode::ScaleToFill;
    }
    return ui::ContentMode::ScaleAspectFit;
}

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

std::unique_ptr<AVCodecContext, CodecFree> openDecoder(const AVStream* stream, bool live) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    std::unique_ptr<AVCodecContext, CodecFree> context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return nullptr;
    context->pkt_timebase = stream->time_base;
    context->thread_count = 2;
    // Threads share the work of one picture, never hold pictures back: with a picture per
    // thread the first would come out only after the next had been read, and reading that
    // one waits for the sound in between to be due, a whole picture's time later.
    context->thread_type = FF_THREAD_SLICE;
    if (live) context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
}

}  // namespace

std::shared_ptr<MoviePlayer> MoviePlayer::create(std::optional<std::string> contentUrl) {
    return std::shared_ptr<MoviePlayer>(new MoviePlayer(std::move(contentUrl)));
}

MoviePlayer::MoviePlayer(std::optional<std::string> contentUrl)
    : contentUrl_(std::move(contentUrl)), view_(std::make_shared<MoviePlayerView>()) {
    view_->setContentMode(contentModeFor(scalingMode_));
}

MoviePlayer::~MoviePlayer() { endSession(); }

void MoviePlayer::setScalingMode(MovieScalingMode mode) {
    scalingMode_ = mode;
    view_->setContentMode(contentModeFor(mode));
}

void MoviePlayer::prepareToPlay() {
    if (shouldAutoplay_) play();
}

void MoviePlayer::play() {
    if (state_ == MoviePlaybackState::playing) return;
    if (state_ == MoviePlaybackState::paused && session_) {
        {
            std::lock_guard lock(session_->mutex);
            session_->paused = false;
        }
        session_->wake.notify_all();
        setState(MoviePlaybackState::playing);
        return;
    }
    endSession();
    lastError_.clear();
    framesShown_ = 0;
    endPosition_ = 0;
    if (!contentUrl_) {
        finish(MovieFinishReason::playbackError, "no content address");
        return;
    }
    auto scheme = mediaScheme(*contentUrl_);
    if (!scheme) {
        finish(MovieFinishReason::playbackError, "the content address is not a valid URL");
        return;
    }
    if (!isPlayableScheme(*scheme)) {
        finish(MovieFinishReason::playbackError, "addresses of the scheme \"" + *scheme + "\" are not played");
        return;
    }
    session_ = std::make_shared<Session>();
    setState(MoviePlaybackState::playing);
    thread_ = std::thread([this, session = session_, url = *contentUrl_, timeout = ioTimeout_, caFile = caFile_] {
        run(session, url, timeout, caFile);
    });
}

void MoviePlayer::pause() {
    if (state_ != MoviePlaybackState::playing || !session_) return;
    {
        std::lock_guard lock(session_->mutex);
        session_->paused = true;
    }
    setState(MoviePlaybackState::paused);
}

void MoviePlayer::stop() {
    endSession();
    endPosition_ = 0;
    setState(MoviePlaybackState::stopped);
}

double MoviePlayer::currentPlaybackTime() const { return session_ ? session_->position.load() : endPosition_; }

void MoviePlayer::setState(MoviePlaybackState state) {
    if (state == state_) return;
    state_ = state;
    foundation::NotificationCenter::defaultCenter().post(MoviePlayerPlaybackStateDidChangeNotification,
                                                         shared_from_this());
}

void MoviePlayer::finish(MovieFinishReason reason, std::string error) {
    lastError_ = error;
    foundation::UserInfo info{{MoviePlayerFinishReasonKey, reason}};
    if (!error.empty()) info[MoviePlayerErrorKey] = std::move(error);
    auto self = shared_from_this();
    // Delivered from the queue, as a failure found on the playback thread would be.
    dispatch::async([self, info = std::move(info)] {
        foundation::NotificationCenter::defaultCenter().post(MoviePlayerPlaybackDidFinishNotification, self, info);
    });
}

void MoviePlayer::endSession() {
    if (session_) {
        session_->abort = true;
        session_->wake.notify_all();
    }
    // The interrupt callback makes any FFmpeg call return at once, so this wait is short.
    if (thread_.joinable()) thread_.join();
    session_.reset();
}

void MoviePlayer::run(std::shared_ptr<Session> session, std::string url, double timeout, std::string caFile) {
    quietFfmpegLog();
    std::weak_ptr<MoviePlayer> weak = weak_from_this();
    // Runs `block` on the main thread while this session is still the player's own.
    auto onMain = [weak, session](std::function<void(MoviePlayer&)> block) {
        dispatch::async([weak, session, block = std::move(block)] {
            auto player = weak.lock();
            if (player && player->session_ == session && !session->abort) block(*player);
        });
    };
    auto fail = [&](std::string message) {
        if (session->abort) return;
        onMain([message](MoviePlayer& player) {
            player.endPosition_ = player.session_->position;
            player.session_->abort = true;
            player.finish(MovieFinishReason::playbackError, message);
            player.setState(MoviePlaybackState::stopped);
        });
    };
    auto failure = [&](const std::string& what, int code) {
        if (session->ranOutOfTime) return what + ": no data for " + std::to_string(int(timeout)) + " seconds";
        return what + ": " + avErrorText(code);
    };

    const bool live = url.rfind("rtmp", 0) == 0;
    std::unique_ptr<AVFormatContext, FormatCloser> input;
    {
        AVFormatContext* context = avformat_alloc_context();
        context->interrupt_callback = {Session::interrupt, session.get()};
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", mediaProtocolWhitelist, 0);
        av_dict_set(&options, "format_whitelist", "flv,live_flv,hls,mpegts,mov,mp4,m4a,3gp,3g2,mj2,aac,mp3", 0);
        av_dict_set_int(&options, "rw_timeout", int64_t(timeout * 1e6), 0);
        // FFmpeg's TLS checks nothing unless told to.
        av_dict_set(&options, "tls_verify", "1", 0);
        // FFmpeg reads authorities from one file, in place of the system's: the one the
        // caller gave, else the app's trusted set when it goes beyond the system's.
        if (caFile.empty()) caFile = net::TrustBundleFile::current();
        if (!caFile.empty()) av_dict_set(&options, "ca_file", caFile.c_str(), 0);
        if (live) {
            // The probe's packets are kept: a new viewer's first key frame is among them, and
            // dropping it would leave the picture dark until the next one.
            av_dict_set(&options, "rtmp_live", "live", 0);
            av_dict_set_int(&options, "analyzeduration", 1000000, 0);
        }
        session->armDeadline(timeout);
        int result = avformat_open_input(&context, url.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (result < 0) return fail(failure("cannot open the stream", result));
        input.reset(context);
        session->armDeadline(timeout);
        result = avformat_find_stream_info(context, nullptr);
        if (result < 0) return fail(failure("cannot read the stream", result));
    }
    int videoIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int audioIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    std::unique_ptr<AVCodecContext, CodecFree> video, audio;
    if (videoIndex >= 0) video = openDecoder(input->streams[videoIndex], live);
    if (audioIndex >= 0) audio = openDecoder(input->streams[audioIndex], live);
    if (!video && !audio) return fail("the stream holds no picture or sound that can be decoded");
    // A live stream has no length, whatever its metadata announces.
    const double duration = !live && input->duration > 0 ? double(input->duration) / AV_TIME_BASE : 0;
    onMain([duration](MoviePlayer& player) { player.duration_ = duration; });

    // The playback clock: content time `base` plays at steady time `origin`; pauses move the origin.
    std::optional<double> base;
    SteadyClock::time_point origin;
    // Set when content is due so far ahead that nothing would play for longer than the stall
    // time-out: a damaged timestamp, whose wait would outlast any viewer.
    std::string jump;
    // Waits until content time `at` is due; false when the session ends or the time jumps
    // first. A live stream arrives at its own pace: what has arrived is due at once, so the
    // picture stays at the live edge and the probe's backlog plays through quickly.
    auto waitUntilDue = [&](double at) {
        std::unique_lock lock(session->mutex);
        if (!base) {
            base = at;
            origin = SteadyClock::now();
        }
        for (;;) {
            if (session->abort) return false;
            if (session->paused) {
                auto pausedAt = SteadyClock::now();
                session->wake.wait(lock, [&] { return session->abort || !session->paused; });
                origin += SteadyClock::now() - pausedAt;
                continue;
            }
            if (live) return true;
            auto due =
                origin + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(at - *base));
            auto now = SteadyClock::now();
            if (due - now > std::chrono::duration<double>(timeout)) {
                jump = "the stream's time jumps from " + secondsText(session->position) + " to " + secondsText(at) +
                       " seconds";
                return false;
            }
            if (due <= now) {
                // Far behind (a stream that stalled): catch up rather than hurry.
                if (now - due > std::chrono::seconds(1)) {
                    base = at;
                    origin = now;
                }
                return true;
            }
            session->wake.wait_until(lock, due);
        }
    };
    double start = input->start_time == AV_NOPTS_VALUE ? 0 : double(input->start_time) / AV_TIME_BASE;
    auto secondsOf = [&](const AVFrame* frame, AVRational timeBase) -> std::optional<double> {
        if (frame->best_effort_timestamp == AV_NOPTS_VALUE) return std::nullopt;
        return double(frame->best_effort_timestamp) * av_q2d(timeBase) - start;
    };

    std::unique_ptr<SwsContext, ScaleFree> scaler;
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    double lastVideo = 0;
    // The position is the end of what has been played, of sound or picture.
    auto advance = [&](double end) {
        if (end > session->position) session->position = end;
    };
    // After playback stopped early: a jump ends in the playback error, the session's end in nothing.
    auto failOnJump = [&] {
        if (!jump.empty()) fail(jump);
    };
    auto present = [&](AVCodecContext* decoder, int index) -> bool {
        while (avcodec_receive_frame(decoder, frame.get()) == 0) {
            AVRational timeBase = input->streams[index]->time_base;
            if (decoder == audio.get()) {
                // The silent sink takes the sound at its own pace and so drives the clock.
                double at = secondsOf(frame.get(), timeBase).value_or(session->position);
                if (!waitUntilDue(at)) return false;
                if (frame->sample_rate > 0) advance(at + double(frame->nb_samples) / frame->sample_rate);
            } else {
                double at = secondsOf(frame.get(), timeBase).value_or(lastVideo + 1.0 / 25);
                lastVideo = at;
                if (!waitUntilDue(at)) return false;
                // Where the sound is missing or has ended, the picture carries the position on.
                advance(at + (frame->pkt_duration > 0 ? double(frame->pkt_duration) * av_q2d(timeBase) : 0));
                const int width = frame->width, height = frame->height;
                if (width <= 0 || height <= 0) continue;
                scaler.reset(sws_getCachedContext(scaler.release(), width, height, AVPixelFormat(frame->format), width,
                                                  height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
                if (!scaler) continue;
                std::vector<std::uint32_t> pixels(std::size_t(width) * height);
                uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr, nullptr};
                int strides[4] = {width * 4, 0, 0, 0};
                sws_scale(scaler.get(), frame->data, frame->linesize, 0, height, planes, strides);
                auto image = std::make_shared<const ui::Image>(width, height, std::move(pixels));
                onMain([image](MoviePlayer& player) {
                    player.view_->setImage(image);
                    ++player.framesShown_;
                });
            }
            av_frame_unref(frame.get());
        }
        return true;
    };

    int result = 0;
    for (;;) {
        session->armDeadline(timeout);
        result = av_read_frame(input.get(), packet.get());
        if (result < 0) break;
        // A live server sends a new viewer pictures only from the next key frame, so a stream
        // may show up after the probe.
        if (packet->stream_index != videoIndex && packet->stream_index != audioIndex) {
            const AVStream* stream = input->streams[packet->stream_index];
            if (!video && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                video = openDecoder(stream, live);
                if (video) videoIndex = packet->stream_index;
            } else if (!audio && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                audio = openDecoder(stream, live);
                if (audio) audioIndex = packet->stream_index;
            }
        }
        AVCodecContext* decoder = packet->stream_index == videoIndex   ? video.get()
                                  : packet->stream_index == audioIndex ? audio.get()
                                                                       : nullptr;
        if (decoder) {
            session->deadline = 0;
            avcodec_send_packet(decoder, packet.get());
            int index = packet->stream_index;
            av_packet_unref(packet.get());
            if (!present(decoder, index)) return failOnJump();
        } else {
            av_packet_unref(packet.get());
        }
    }
    session->deadline = 0;
    if (session->abort) return;
    if (result != AVERROR_EOF) return fail(failure("the stream broke off", result));
    for (auto* decoder : {video.get(), audio.get()}) {
        if (!decoder) continue;
        avcodec_send_packet(decoder, nullptr);
        if (!present(decoder, decoder == video.get() ? videoIndex : audioIndex)) return failOnJump();
    }
    // A file that ends well before the length its index states was cut short.
    if (duration > 0 && session->position < duration - 1.0)
        return fail("the stream ended after " + std::to_string(int(session->position)) + " of " +
                    std::to_string(int(duration)) + " seconds");
    onMain([](MoviePlayer& player) {
        player.endPosition_ = player.session_->position;
        player.session_->abort = true;
        player.finish(MovieFinishReason::playbackEnded, {});
        player.setState(MoviePlaybackState::stopped);
    });
}

}  // namespace media
