/*
 * Records a movie from a synthetic camera and microphone into an MP4 through one muxer. The tracks
 * are added before the muxer starts, and the sound track before the microphone is made, because
 * the microphone takes its frame length from that track's encoder. A loop then encodes one picture
 * at a time, followed by enough sound to reach the same moment. The first error ends the loop and
 * is returned; finish() is reached only without one.
 */
#include "media/MovieWriter.h"

#include <algorithm>
#include <cmath>

#include "media/EncodingMuxer.h"
#include "media/SyntheticSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace media {

namespace {
constexpr int kSampleRate = 44100;
constexpr int kAudioBitRate = 64000;
}  // namespace

std::string MovieWriter::write(const std::string& path, const Settings& settings) {
    if (settings.width <= 0 || settings.height <= 0 || settings.fps <= 0 || !(settings.seconds > 0))
        return "a movie needs a size, a frame rate and a length";
    EncodingMuxer muxer;
    std::string error = muxer.create(path, "mp4");
    if (!error.empty()) return error;
    const int video = muxer.addVideo(settings.width, settings.height, settings.fps, error);
    if (video < 0) return error;
    const int audio = muxer.addAudio(kSampleRate, kAudioBitRate, error);
    if (audio < 0) return error;
    auto camera = SyntheticSource::camera(settings.frontCamera, settings.width, settings.height, settings.fps);
    auto microphone = SyntheticSource::microphone(kSampleRate, muxer.encoder(audio)->frame_size);
    if (!camera || !microphone) return "the camera or the microphone does not start";
    if (error = muxer.start(); !error.empty()) return error;

    // However short the length, one picture is written: 0.01 s at 15 fps rounds to 0 and becomes
    // 1.
    const int64_t frames = std::max<int64_t>(1, std::llround(settings.seconds * settings.fps));
    const int64_t samples = std::llround(settings.seconds * kSampleRate);
    AVFrame* frame = av_frame_alloc();
    int64_t samplesWritten = 0;
    for (int64_t i = 0; i < frames && error.empty(); ++i) {
        if (!camera->next(frame)) {
            error = "the camera stopped";
            break;
        }
        frame->pts = i;
        // The frame is reused, so its picture type is cleared to let the encoder choose one.
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        error = muxer.encode(video, frame);
        // The sound keeps up with the pictures written so far.
        const int64_t soundDue = std::min(samples, (i + 1) * kSampleRate / settings.fps);
        // Sound goes out in whole frames and may pass the due point: at 15 fps the first picture
        // makes 2940 samples due, and frames of 1024 stop at 3072.
        while (error.empty() && samplesWritten < soundDue) {
            if (!microphone->next(frame)) {
                error = "the microphone stopped";
                break;
            }
            // Sound is stamped in samples, pictures in picture counts.
            frame->pts = samplesWritten;
            samplesWritten += frame->nb_samples;
            error = muxer.encode(audio, frame);
        }
    }
    av_frame_free(&frame);
    if (!error.empty()) return error;
    return muxer.finish();
}

}  // namespace media
