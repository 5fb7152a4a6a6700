/*
 * Records synthetic microphone sound into a file through an EncodingMuxer. open builds the muxer
 * and the microphone, recordUntil pulls frames and encodes them up to a given time, and close
 * finishes the file. samples_ is both the recording's length and the next frame's timestamp.
 */
#include "media/AudioFileRecorder.h"

#include <cmath>

#include "media/EncodingMuxer.h"
#include "media/SyntheticSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace media {

namespace {
constexpr int kBitRate = 64000;
}  // namespace

AudioFileRecorder::AudioFileRecorder() = default;

AudioFileRecorder::~AudioFileRecorder() = default;

std::string AudioFileRecorder::open(const std::string& path) {
    muxer_.reset();
    microphone_.reset();
    samples_ = 0;
    auto muxer = std::make_unique<EncodingMuxer>();
    std::string error = muxer->create(path, "ipod");
    if (!error.empty()) return error;
    stream_ = muxer->addAudio(sampleRate, kBitRate, error);
    if (stream_ < 0) return error;
    // The encoder is already open here, so its frame_size is known and the microphone can deliver
    // frames of exactly that size.
    microphone_ = SyntheticSource::microphone(sampleRate, muxer->encoder(stream_)->frame_size);
    if (!microphone_) return "the microphone does not start";
    if (error = muxer->start(); !error.empty()) return error;
    // Kept only once everything has started; on an earlier return the local muxer's destructor
    // removes the unfinished file.
    muxer_ = std::move(muxer);
    return {};
}

std::string AudioFileRecorder::recordUntil(double seconds) {
    if (!muxer_) return "no recording is open";
    // With 1024-sample frames, 1 second is 44100 samples and takes 44 frames, or 45056 samples.
    const int64_t due = std::llround(seconds * sampleRate);
    AVFrame* frame = av_frame_alloc();
    std::string error;
    // Whole encoder frames: the last one may run a little past `seconds`.
    while (error.empty() && samples_ < due) {
        if (!microphone_->next(frame)) {
            error = "the microphone stopped";
            break;
        }
        frame->pts = samples_;
        samples_ += frame->nb_samples;
        error = muxer_->encode(stream_, frame);
    }
    av_frame_free(&frame);
    return error;
}

std::string AudioFileRecorder::close() {
    if (!muxer_) return {};
    std::string error = muxer_->finish();
    muxer_.reset();
    microphone_.reset();
    return error;
}

}  // namespace media
