/*
 * Encodes pictures and sound once and hands the resulting packets both to an RTMP push and to a
 * local recording. Frames enter through encodeVideo and encodeAudio, drain collects the packets,
 * and distribute clones them into the push session's queue and writes them to the recorder. Each
 * push has its own thread in runPush, which connects, takes packets from that queue, shifts their
 * times to start at zero and writes them as FLV. mutex_ guards the encoders, the recorder and the
 * current session; the session's own mutex guards its queue, and neither is held during network
 * writes. The push thread reports its state through the main queue.
 */
#include "media/Streamer.h"

#include <algorithm>

#include "dispatch/MainQueue.h"
#include "foundation/Url.h"
#include "media/AvError.h"
#include "media/MediaUrl.h"
#include "net/TrustBundleFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace media {

namespace {

// With 15 pictures and about 43 sound packets a second (44100 / 1024), this holds roughly five
// seconds of material.
constexpr std::size_t maxQueuedPackets = 300;
constexpr double pushIoTimeoutSeconds = 10;

std::optional<std::string> filePath(const std::string& url) {
    constexpr std::string_view scheme = "file://";
    if (url.rfind(scheme, 0) == 0) {
        auto path = foundation::percentDecode(std::string_view(url).substr(scheme.size()));
        if (path && !path->empty() && path->front() == '/') return path;
        return std::nullopt;
    }
    if (!url.empty() && url.front() == '/') return url;
    return std::nullopt;
}

}  // namespace

// One connection to the server: the packets waiting for it and the flag that ends it.
struct Streamer::PushSession {
    std::string url;
    std::string caFile;
    // Atomic because it is read without the mutex: by FFmpeg through interrupt, by the push thread
    // and by reports on the main queue.
    std::atomic<bool> abort{false};
    std::mutex mutex;
    std::condition_variable wake;
    // Owned packets with their stream index, 0 for video and 1 for audio; guarded by mutex.
    // Whoever takes a packet out must free it.
    std::deque<std::pair<AVPacket*, int>> queue;
    // True at first, so that the server gets a picture it can decode on its own before anything
    // else; sound is held back as well until then.
    bool waitingForKeyFrame = true;
    // Copies of what the encoders were opened with, indexed like the queue, so the push thread
    // never has to touch the encoders or take mutex_.
    AVCodecParameters* parameters[2] = {nullptr, nullptr};
    AVRational timeBases[2] = {{1, 1000}, {1, audioSampleRate}};

    // Runs when the last holder lets go, be it the streamer, the push thread or a queued report,
    // and frees the packets that were never sent.
    ~PushSession() {
        for (auto& [packet, stream] : queue) av_packet_free(&packet);
        for (auto*& p : parameters) avcodec_parameters_free(&p);
    }
    // FFmpeg polls this during blocking network calls; a nonzero result makes the call return
    // early with an error.
    static int interrupt(void* opaque) { return static_cast<PushSession*>(opaque)->abort ? 1 : 0; }
};

// The reports hold a copy of this shared pointer and look through it to find the streamer, so they
// can outlive it.
Streamer::Streamer() : alive_(std::make_shared<Streamer*>(this)) {}

// Must run on the main thread, where the queued reports check alive_. The push thread uses this
// object and is joined by stopStream before the members go.
Streamer::~Streamer() {
    *alive_ = nullptr;
    // The owner is going away: it hears nothing more.
    log_ = nullptr;
    streamCallback_ = nullptr;
    recordCallback_ = nullptr;
    stopStream();
    std::lock_guard lock(mutex_);
    recorder_.close();
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
}

void Streamer::log(const std::string& line) {
    if (log_) log_(line);
}

// A state that is already set is not reported again, so the callback sees changes only.
void Streamer::setStreamState(StreamState state) {
    if (state == streamState_) return;
    streamState_ = state;
    if (streamCallback_) streamCallback_(state);
}

void Streamer::setRecordState(RecordState state) {
    if (state == recordState_) return;
    recordState_ = state;
    if (recordCallback_) recordCallback_(state);
}

// Ignored once the video encoder is open, since encodeVideo drops frames that do not match the
// encoder's size.
void Streamer::setVideoSize(int width, int height) {
    std::lock_guard lock(mutex_);
    if (!video_) {
        width_ = width;
        height_ = height;
    }
}

// Opens both encoders or neither, and returns an error text or an empty string. The push and the
// recording share the pair, so the second of them to start finds it open.
std::string Streamer::ensureEncoders() {
    if (video_ && audio_) return {};
    if (width_ <= 0 || height_ <= 0) return "no picture size";
    quietFfmpegLog();
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!h264 || !aac) return "the H.264 or AAC encoder is missing";
    AVCodecContext* video = avcodec_alloc_context3(h264);
    video->width = width_;
    video->height = height_;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    // Picture times are in milliseconds, which lets frames come at uneven intervals; the frame
    // rate below serves as a hint for rate control.
    video->time_base = {1, 1000};
    video->framerate = {videoFps_, 1};
    // A key frame at least every two seconds at the nominal rate: 30 frames at 15 fps.
    video->gop_size = videoFps_ * 2;
    // Without B-frames packets leave in display order, and no picture waits for a later one.
    video->max_b_frames = 0;
    video->bit_rate = int64_t(videoInitBitrate_) * 1000;
    // Settings are in kbps, the encoder wants bits per second. The ceiling is never below the
    // starting rate: 1200 initial with 1000 maximum gives 1200000.
    video->rc_max_rate = int64_t(std::max(videoMaxBitrate_, videoInitBitrate_)) * 1000;
    video->rc_min_rate = int64_t(videoMinBitrate_) * 1000;
    // A buffer of one second at the highest rate.
    video->rc_buffer_size = int(video->rc_max_rate);
    video->thread_count = 2;
    // Puts the codec headers into extradata instead of the stream; FLV and MP4 both store them
    // once, up front.
    video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "forced-idr", "1", 0);
    int result = avcodec_open2(video, h264, &options);
    av_dict_free(&options);
    if (result < 0) {
        avcodec_free_context(&video);
        return "cannot open the H.264 encoder: " + avErrorText(result);
    }
    AVCodecContext* audio = avcodec_alloc_context3(aac);
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = audioSampleRate;
    audio->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    audio->bit_rate = int64_t(audioBitrate_) * 1000;
    audio->time_base = {1, audioSampleRate};
    audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(audio, aac, nullptr);
    if (result < 0) {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        return "cannot open the AAC encoder: " + avErrorText(result);
    }
    // The members are set only now, so a failure above leaves both null and a later start can try
    // again.
    video_ = video;
    audio_ = audio;
    return {};
}

// Ends any earlier push first, so at most one push thread exists. Errors found here are reported
// directly; those of the connection come later through runPush.
void Streamer::startStream(const std::optional<std::string>& url) {
    stopStream();
    lastError_.clear();
    auto fail = [&](const std::string& message) {
        lastError_ = message;
        log("push: " + message);
        setStreamState(StreamState::error);
    };
    if (!url) return fail("no push address");
    auto scheme = mediaScheme(*url);
    if (!scheme || !isPublishScheme(*scheme)) return fail("only rtmp and rtmps addresses are pushed");
    auto session = std::make_shared<PushSession>();
    session->url = *url;
    session->caFile = caFile_;
    {
        std::lock_guard lock(mutex_);
        if (auto error = ensureEncoders(); !error.empty()) return fail(error);
        AVCodecContext* encoders[2] = {video_, audio_};
        for (int i = 0; i < 2; ++i) {
            session->parameters[i] = avcodec_parameters_alloc();
            avcodec_parameters_from_context(session->parameters[i], encoders[i]);
            session->timeBases[i] = encoders[i]->time_base;
        }
        // From here on distribute fills the session's queue, even while the connection is still
        // being made. The forced key frame spares the push a wait of up to two seconds for the
        // next regular one.
        push_ = session;
        pushing_ = true;
        forceKeyFrame_ = true;
    }
    log("push: connecting to " + redactedMediaUrl(*url));
    setStreamState(StreamState::connecting);
    // The thread shares ownership of the session, which therefore stays valid after stopStream has
    // taken it out of push_.
    pushThread_ = std::thread([this, session] { runPush(session); });
}

void Streamer::stopStream() {
    std::shared_ptr<PushSession> session;
    {
        std::lock_guard lock(mutex_);
        // With push_ empty, distribute queues nothing more; the encoders stay open for a recording
        // that may still run.
        session = std::move(push_);
        pushing_ = false;
    }
    if (session) {
        setStreamState(StreamState::disconnecting);
        session->abort = true;
        session->wake.notify_all();
    }
    // mutex_ is not held here, so the capture thread can go on encoding while this waits.
    if (pushThread_.joinable()) pushThread_.join();
    if (session) {
        log("push: stopped");
        setStreamState(StreamState::idle);
    }
}

void Streamer::runPush(std::shared_ptr<PushSession> session) {
    // Carries a state from the push thread to the main queue, where lastError_ and the callbacks
    // belong. A report is dropped when the streamer is gone or its session was ended, so an old
    // push cannot overwrite the state of a newer one.
    auto report = [alive = alive_, session](StreamState state, std::string error) {
        dispatch::async([alive, session, state, error] {
            Streamer* self = *alive;
            if (!self || session->abort) return;
            if (!error.empty()) {
                self->lastError_ = error;
                self->log("push: " + error);
            }
            if (state == StreamState::connected) self->log("push: connected");
            self->setStreamState(state);
        });
    };
    const std::string where = redactedMediaUrl(session->url);
    AVFormatContext* out = nullptr;
    int result = avformat_alloc_output_context2(&out, nullptr, "flv", session->url.c_str());
    if (result < 0) return report(StreamState::error, "cannot set up the push: " + avErrorText(result));
    out->interrupt_callback = {PushSession::interrupt, session.get()};
    // Live: every packet goes out as soon as it is written.
    out->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    // Streams are made in the order of the session's indexes, because packets are later matched to
    // them by number.
    for (int i = 0; i < 2; ++i) {
        AVStream* stream = avformat_new_stream(out, nullptr);
        avcodec_parameters_copy(stream->codecpar, session->parameters[i]);
        // Zero lets the FLV muxer pick its own tag for the codec.
        stream->codecpar->codec_tag = 0;
        stream->time_base = session->timeBases[i];
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "rtmp,rtmps,tcp,tls", 0);
    // FFmpeg expects microseconds, so ten seconds become 10000000.
    av_dict_set_int(&options, "rw_timeout", int64_t(pushIoTimeoutSeconds * 1e6), 0);
    // FFmpeg's TLS checks nothing unless told to (rtmps).
    av_dict_set(&options, "tls_verify", "1", 0);
    const std::string caFile = session->caFile.empty() ? net::TrustBundleFile::current() : session->caFile;
    if (!caFile.empty()) av_dict_set(&options, "ca_file", caFile.c_str(), 0);
    result = avio_open2(&out->pb, session->url.c_str(), AVIO_FLAG_WRITE, &out->interrupt_callback, &options);
    av_dict_free(&options);
    // The header is part of connecting: success is reported only once it has been written.
    if (result >= 0) result = avformat_write_header(out, nullptr);
    if (result < 0) {
        if (out->pb) avio_closep(&out->pb);
        avformat_free_context(out);
        return report(StreamState::error, "cannot connect to " + where + ": " + avErrorText(result));
    }
    report(StreamState::connected, {});

    // The time of the first packet in microseconds, a unit both streams can be converted from.
    // That packet is a video key frame, as distribute lets nothing through before one.
    int64_t origin = INT64_MIN;
    int64_t lastDts[2] = {INT64_MIN, INT64_MIN};
    std::string error;
    for (;;) {
        std::pair<AVPacket*, int> item{nullptr, 0};
        {
            std::unique_lock lock(session->mutex);
            session->wake.wait(lock, [&] { return session->abort || !session->queue.empty(); });
            if (session->abort) break;
            item = session->queue.front();
            session->queue.pop_front();
        }
        auto [packet, index] = item;
        const AVRational base = session->timeBases[index];
        if (origin == INT64_MIN) origin = av_rescale_q(packet->dts, base, AV_TIME_BASE_Q);
        const int64_t shift = av_rescale_q(origin, AV_TIME_BASE_Q, base);
        packet->dts -= shift;
        if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
        // Sound from before the first picture is dropped. With a key frame at 5000 ms the audio
        // shift is 220500 samples, so a packet at 220000 lands on -500 and goes, while one at
        // 221184 becomes 684.
        if (packet->dts < 0) {
            av_packet_free(&packet);
            continue;
        }
        AVStream* stream = out->streams[index];
        av_packet_rescale_ts(packet, base, stream->time_base);
        // Rounding to a coarser time base can make neighbours equal, and the muxer wants rising
        // times: a second packet at 16 is moved to 17. The next line keeps the display time from
        // falling before it.
        if (lastDts[index] != INT64_MIN && packet->dts <= lastDts[index]) packet->dts = lastDts[index] + 1;
        if (packet->pts != AV_NOPTS_VALUE && packet->pts < packet->dts) packet->pts = packet->dts;
        lastDts[index] = packet->dts;
        packet->stream_index = index;
        result = av_interleaved_write_frame(out, packet);
        av_packet_free(&packet);
        if (result < 0) {
            // A write that fails because the push was ended is not an error to report.
            if (!session->abort) error = "the connection to " + where + " broke off: " + avErrorText(result);
            break;
        }
    }
    if (error.empty()) av_write_trailer(out);
    avio_closep(&out->pb);
    avformat_free_context(out);
    if (!error.empty()) report(StreamState::error, error);
}

// Collects the outcome under the lock and reports it after release, so a callback may call back
// into the streamer.
bool Streamer::startBypassRecord(const std::string& fileUrl) {
    auto path = filePath(fileUrl);
    std::string error;
    std::string unfinished;
    {
        std::lock_guard lock(mutex_);
        if (!path) {
            error = "the recording address is not a file";
        } else if (error = ensureEncoders(); error.empty()) {
            // A segment that is still open is finished first.
            unfinished = recorder_.close();
            error = recorder_.open(*path, video_, audio_);
            if (error.empty()) forceKeyFrame_ = true;
        }
    }
    if (!unfinished.empty()) {
        // The segment before lost its end: told as a stop that fails is, before the next one starts.
        lastError_ = unfinished;
        log("record: " + unfinished);
        setRecordState(RecordState::error);
    }
    if (!error.empty()) {
        lastError_ = error;
        log("record: " + error);
        setRecordState(RecordState::error);
        return false;
    }
    log("record: started");
    // Set without a report, so that a new segment following directly on another is still announced
    // as recording.
    recordState_ = RecordState::idle;
    setRecordState(RecordState::recording);
    return true;
}

void Streamer::stopBypassRecord() {
    std::string error;
    {
        std::lock_guard lock(mutex_);
        // Also ends here when a failed write has already closed the file; distribute reports that
        // case itself.
        if (!recorder_.isOpen()) return;
        error = recorder_.close();
    }
    if (!error.empty()) {
        lastError_ = error;
        log("record: " + error);
        setRecordState(RecordState::error);
        return;
    }
    log("record: finished");
    setRecordState(RecordState::stopped);
}

double Streamer::bypassRecordDuration() const {
    std::lock_guard lock(mutex_);
    return recorder_.duration();
}

void Streamer::encodeVideo(AVFrame* frame) {
    std::lock_guard lock(mutex_);
    if (!video_ || (!pushing_ && !recorder_.isOpen())) return;
    // The encoder keeps the size it was opened with.
    if (frame->width != video_->width || frame->height != video_->height) return;
    // The caller reuses its frame, so the type is written every time; otherwise a forced key frame
    // would stick.
    frame->pict_type = forceKeyFrame_ ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    forceKeyFrame_ = false;
    if (avcodec_send_frame(video_, frame) >= 0) drain(video_, 0);
}

void Streamer::encodeAudio(AVFrame* frame) {
    std::lock_guard lock(mutex_);
    if (!audio_ || (!pushing_ && !recorder_.isOpen())) return;
    if (avcodec_send_frame(audio_, frame) >= 0) drain(audio_, 1);
}

// Called with mutex_ held. Takes packets until the encoder asks for more input; the one packet is
// reused, so distribute must clone what it keeps.
void Streamer::drain(AVCodecContext* encoder, int stream) {
    AVPacket* packet = av_packet_alloc();
    while (avcodec_receive_packet(encoder, packet) == 0) {
        distribute(packet, stream);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

// Called with mutex_ held, then takes the session's mutex; nothing may lock them the other way
// round.
void Streamer::distribute(AVPacket* packet, int stream) {
    if (push_) {
        std::lock_guard lock(push_->mutex);
        auto& session = *push_;
        const bool key = stream == 0 && (packet->flags & AV_PKT_FLAG_KEY);
        if (session.queue.size() >= maxQueuedPackets) {
            // The server cannot keep up: drop what waits and go on from the next key frame.
            for (auto& [queued, index] : session.queue) av_packet_free(&queued);
            session.queue.clear();
            session.waitingForKeyFrame = true;
        }
        if (session.waitingForKeyFrame && key) session.waitingForKeyFrame = false;
        if (!session.waitingForKeyFrame) {
            session.queue.emplace_back(av_packet_clone(packet), stream);
            session.wake.notify_one();
        }
    }
    if (recorder_.isOpen()) {
        auto error = recorder_.write(packet, stream, stream == 0 ? video_ : audio_);
        if (!error.empty()) {
            recorder_.close();
            // This runs on the capture thread, so the error travels to the main queue.
            dispatch::async([alive = alive_, error] {
                if (Streamer* self = *alive) {
                    self->lastError_ = error;
                    self->log("record: " + error);
                    self->setRecordState(RecordState::error);
                }
            });
        }
    }
}

}  // namespace media
