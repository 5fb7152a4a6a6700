#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "media/SegmentRecorder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace media {

// The codec values the streamer takes; 100 is H.264 through x264.
enum class VideoCodec { h264 = 100 };
enum class StreamState { idle = 0, connecting = 1, connected = 2, disconnecting = 3, error = 4 };
enum class RecordState { idle = 0, recording = 1, stopped = 2, error = 3 };

// The streaming kit's push component: encodes the captured picture (H.264, x264 tuned for
// low latency) and sound (AAC) once, and sends the same packets to an RTMP server and to
// the bypass recording. The connection lives on its own thread behind a bounded queue with
// an interrupt, so a slow or dead server never holds up capture or the main thread. Push
// addresses are never printed in full: their query carries the stream key.
// Settings and commands on the main thread; the callbacks arrive on the main queue.
class Streamer {
public:
    Streamer();
    ~Streamer();
    Streamer(const Streamer&) = delete;
    Streamer& operator=(const Streamer&) = delete;

    // Settings, taken by the next start.
    void setVideoCodec(VideoCodec codec) { videoCodec_ = codec; }
    void setVideoInitBitrate(int kbps) { videoInitBitrate_ = kbps; }
    void setVideoMaxBitrate(int kbps) { videoMaxBitrate_ = kbps; }
    void setVideoMinBitrate(int kbps) { videoMinBitrate_ = kbps; }
    void setAudioBitrate(int kbps) { audioBitrate_ = kbps; }
    void setVideoFps(int fps) { videoFps_ = fps; }
    // Kept for the kit's own usage statistics, which have no service to report to here.
    void setShouldEnableStatistics(bool on) { statistics_ = on; }
    void setLogCallback(std::function<void(const std::string&)> callback) { log_ = std::move(callback); }
    void setStreamStateCallback(std::function<void(StreamState)> callback) { streamCallback_ = std::move(callback); }
    void setRecordStateCallback(std::function<void(RecordState)> callback) { recordCallback_ = std::move(callback); }
    // Certificates of rtmps servers are always verified, against the system's authorities
    // and those the network settings trust, unless a PEM file of others is given here.
    void setCertificateAuthorityFile(std::string path) { caFile_ = std::move(path); }
    int videoInitBitrate() const { return videoInitBitrate_; }
    int videoMaxBitrate() const { return videoMaxBitrate_; }
    int videoMinBitrate() const { return videoMinBitrate_; }
    int audioBitrate() const { return audioBitrate_; }
    int videoFps() const { return videoFps_; }
    bool statisticsEnabled() const { return statistics_; }
    VideoCodec videoCodec() const { return videoCodec_; }

    // Pushes to an rtmp or rtmps address; anything else (or none) ends in the error state.
    void startStream(const std::optional<std::string>& url);
    // Ends the push; waits only for the connection thread, which the interrupt frees at once.
    void stopStream();
    StreamState streamState() const { return streamState_; }

    // Records into the MP4 file at a "file://" URL or path, starting with the next key frame;
    // a recording in progress is finished first. False (and the error state) when the file
    // cannot be made.
    bool startBypassRecord(const std::string& fileUrl);
    // Finishes the file before it returns.
    void stopBypassRecord();
    RecordState recordState() const { return recordState_; }
    // Seconds in the current or last segment.
    double bypassRecordDuration() const;

    const std::string& lastError() const { return lastError_; }

    // From the kit's capture thread: frames stamped in its clock (picture in milliseconds,
    // sound in samples at 44.1 kHz). Encoded only while pushing or recording.
    void setVideoSize(int width, int height);
    void encodeVideo(AVFrame* frame);
    void encodeAudio(AVFrame* frame);
    static constexpr int audioSampleRate = 44100;
    static constexpr int audioFrameSize = 1024;

private:
    struct PushSession;

    std::string ensureEncoders();  // under mutex_; empty when they are open
    void distribute(AVPacket* packet, int stream);
    void drain(AVCodecContext* encoder, int stream);
    void log(const std::string& line);
    void setStreamState(StreamState state);
    void setRecordState(RecordState state);
    void runPush(std::shared_ptr<PushSession> session);

    VideoCodec videoCodec_ = VideoCodec::h264;
    int videoInitBitrate_ = 800;
    int videoMaxBitrate_ = 1000;
    int videoMinBitrate_ = 0;
    int audioBitrate_ = 48;
    int videoFps_ = 15;
    bool statistics_ = false;
    std::function<void(const std::string&)> log_;
    std::function<void(StreamState)> streamCallback_;
    std::function<void(RecordState)> recordCallback_;
    std::string caFile_;
    StreamState streamState_ = StreamState::idle;
    RecordState recordState_ = RecordState::idle;
    std::string lastError_;

    // Shared with the capture thread.
    mutable std::mutex mutex_;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool forceKeyFrame_ = false;
    bool pushing_ = false;
    SegmentRecorder recorder_;
    std::shared_ptr<PushSession> push_;
    std::thread pushThread_;
    // Tells queued main-queue reports whether this streamer still exists.
    std::shared_ptr<Streamer*> alive_;
};

}  // namespace media
