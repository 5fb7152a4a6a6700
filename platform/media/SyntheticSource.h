#pragma once

#include <cstdint>
#include <memory>

struct AVFrame;

namespace media {

// An endless source of frames made here, standing in for a device: a test pattern for a
// camera, a tone for a microphone. Frames come one after another with no timing of their
// own; the caller paces and stamps them. None can be made without the media libraries.
class SyntheticSource {
public:
    // A picture of width x height at `fps`, YUV 4:2:0: colour bars (in the opposite order
    // for the front camera), a running clock in seconds, and a coloured patch over the
    // top-left quarter: red-orange for the back camera, blue for the front one. Only the
    // clock moves: a pattern that changes much would make the encoder cut its groups of
    // pictures short, as at a change of scene.
    static std::unique_ptr<SyntheticSource> camera(bool front, int width, int height, int fps);
    // A 440 Hz tone at an eighth of full scale, mono, float planar, at `sampleRate`, in
    // frames of `frameSize` samples (1024 when the encoder takes any size).
    static std::unique_ptr<SyntheticSource> microphone(int sampleRate, int frameSize);

    // The next frame into `frame` (unreferenced first), in new buffers, so that frames
    // handed on earlier stay as they are; false if they cannot be had.
    bool next(AVFrame* frame);

private:
    SyntheticSource() = default;
    void drawPicture(AVFrame* frame) const;
    void writeTone(AVFrame* frame) const;

    bool audio_ = false;
    bool front_ = false;
    int width_ = 0, height_ = 0, fps_ = 1;
    int sampleRate_ = 0, frameSize_ = 0;
    int64_t count_ = 0;  // pictures made, or samples
};

}  // namespace media
