#pragma once

#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;

namespace media {

// One recording segment: encoded packets written as fragmented MP4 (a fragment per key
// frame, so a cut-off recording keeps all but its last moments). The segment starts at its
// first video key frame, with timestamps from 0; earlier packets are left out.
// Not thread-safe: its owner serialises the calls.
class SegmentRecorder {
public:
    SegmentRecorder() = default;
    ~SegmentRecorder();
    SegmentRecorder(const SegmentRecorder&) = delete;
    SegmentRecorder& operator=(const SegmentRecorder&) = delete;

    // Creates the file for the two encoders' streams (video is stream 0, audio 1). Empty on
    // success, else what failed.
    std::string open(const std::string& path, const AVCodecContext* video, const AVCodecContext* audio);
    bool isOpen() const { return context_ != nullptr; }
    // `packet` in its encoder's time base; the recorder takes a copy.
    std::string write(const AVPacket* packet, int stream, const AVCodecContext* encoder);
    // Finishes the file. Empty on success.
    std::string close();
    // Seconds recorded so far (kept after close).
    double duration() const { return double(endMicroseconds_) / 1e6; }

private:
    AVFormatContext* context_ = nullptr;
    int64_t originMicroseconds_ = INT64_MIN;  // the first key frame's time in the encoders' clock
    int64_t endMicroseconds_ = 0;
    int64_t lastDts_[2] = {INT64_MIN, INT64_MIN};
};

}  // namespace media
