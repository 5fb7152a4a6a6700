#pragma once

#include <memory>
#include <string>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

namespace media {

// An endless source of frames made by a libavfilter graph: a test pattern for a camera, a
// tone for a microphone. Frames come in the graph's own timing; the caller stamps them. The
// library is loaded with the first source; none can be made without it.
class SyntheticSource {
public:
    // A picture of width x height at `fps`, YUV 4:2:0, with a running clock and a coloured
    // patch in the top-left corner: red-orange for the back camera, blue (over a
    // hue-turned pattern) for the front one.
    static std::unique_ptr<SyntheticSource> camera(bool front, int width, int height, int fps);
    // A 440 Hz tone, mono, float planar, at `sampleRate`, in frames of `frameSize` samples.
    static std::unique_ptr<SyntheticSource> microphone(int sampleRate, int frameSize);
    ~SyntheticSource();
    SyntheticSource(const SyntheticSource&) = delete;
    SyntheticSource& operator=(const SyntheticSource&) = delete;

    // The next frame into `frame` (unreferenced first); false if the graph fails.
    bool next(AVFrame* frame);

private:
    SyntheticSource() = default;
    static std::unique_ptr<SyntheticSource> build(const std::string& description, bool audio, int frameSize);

    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* sink_ = nullptr;
};

}  // namespace media
