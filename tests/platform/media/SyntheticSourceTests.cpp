/*
 * Checks the synthetic cameras and microphone by reading the samples they write into FFmpeg
 * frames. Each test creates a source, has it fill frames through next, and compares pixels or
 * sound with known values. The frames are owned by a small smart pointer, so an assertion that
 * leaves a test early still frees them.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cmath>
#include <memory>

#include "media/SyntheticSource.h"

namespace {

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

struct Yuv {
    int y, u, v;
};

// The U and V planes have half the resolution both ways, so (5, 3) reads chroma at (2, 1). Rows
// are stepped by linesize and not by width, because FFmpeg may pad them.
Yuv at(const AVFrame& frame, int x, int y) {
    return {frame.data[0][y * frame.linesize[0] + x], frame.data[1][y / 2 * frame.linesize[1] + x / 2],
            frame.data[2][y / 2 * frame.linesize[2] + x / 2]};
}

TEST(SyntheticSourceTest, CamerasDrawTheirOwnPatchAndBarsAtAnySize) {
    struct Case {
        bool front;
        int width, height;
    };
    // The 33x17 case has odd sides, where halving for the chroma planes does not come out even.
    for (const Case& c : {Case{false, 320, 180}, Case{true, 320, 180}, Case{false, 33, 17}, Case{true, 1280, 720}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.front ? " front" : " back"));
        auto camera = media::SyntheticSource::camera(c.front, c.width, c.height, 15);
        ASSERT_TRUE(camera);
        Frame frame(av_frame_alloc());
        ASSERT_TRUE(camera->next(frame.get()));
        EXPECT_EQ(frame->format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(frame->width, c.width);
        EXPECT_EQ(frame->height, c.height);
        // Red-orange is high in V and low in U; blue the other way round.
        const Yuv patch = at(*frame, 1, 1);
        EXPECT_EQ(patch.v > 160, !c.front);
        EXPECT_EQ(patch.u > 160, c.front);
        // The first bar below the patch: white at the back, black at the front.
        const Yuv bar = at(*frame, 1, c.height - 1);
        EXPECT_EQ(bar.y, c.front ? 16 : 235);
    }
}

TEST(SyntheticSourceTest, TheClockMovesAndEachPictureHasItsOwnBuffer) {
    auto camera = media::SyntheticSource::camera(false, 320, 180, 10);
    ASSERT_TRUE(camera);
    Frame first(av_frame_alloc()), second(av_frame_alloc());
    ASSERT_TRUE(camera->next(first.get()));
    ASSERT_TRUE(camera->next(second.get()));
    // Both frames are still alive, so equal pointers could only mean a shared buffer, not memory
    // used again.
    EXPECT_NE(first->data[0], second->data[0]);
    int differing = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x) differing += at(*first, x, y).y != at(*second, x, y).y;
    // 0.0 then 0.1: only the last digit of the clock changed.
    EXPECT_GT(differing, 0);
    // One fiftieth of the picture is 1152 pixels, so a redraw of much more than a digit fails.
    EXPECT_LT(differing, 320 * 180 / 50);
}

TEST(SyntheticSourceTest, TheMicrophonePlaysAnUnbrokenToneInFramesOfTheAskedSize) {
    const int rate = 44100;
    auto microphone = media::SyntheticSource::microphone(rate, 1024);
    ASSERT_TRUE(microphone);
    Frame frame(av_frame_alloc());
    double peak = 0;
    int crossings = 0;
    float previous = 0;
    int samples = 0;
    while (samples < rate) {
        ASSERT_TRUE(microphone->next(frame.get()));
        ASSERT_EQ(frame->format, AV_SAMPLE_FMT_FLTP);
        ASSERT_EQ(frame->nb_samples, 1024);
        ASSERT_EQ(frame->sample_rate, rate);
        ASSERT_EQ(frame->ch_layout.nb_channels, 1);
        const auto* sound = reinterpret_cast<const float*>(frame->data[0]);
        // Stops at exactly one second: 43 whole frames give 44032 samples, and the 44th adds the
        // last 68.
        for (int i = 0; i < frame->nb_samples && samples < rate; ++i, ++samples) {
            // Across frames too, no step larger than the tone's own.
            if (samples > 0) {
                // A 440 Hz sine of amplitude 0.125 moves at most 0.125 * 2π * 440 / 44100, about
                // 0.0078, per sample, so a phase jump between frames would stand out.
                ASSERT_LT(std::abs(sound[i] - previous), 0.01f) << "at sample " << samples;
            }
            if (samples > 0 && (previous < 0) != (sound[i] < 0)) ++crossings;
            peak = std::max(peak, double(std::abs(sound[i])));
            previous = sound[i];
        }
    }
    EXPECT_NEAR(peak, 0.125, 0.001);
    EXPECT_NEAR(crossings, 880, 2);  // 440 Hz: two a period
    // An encoder that takes any frame size gets 1024.
    auto any = media::SyntheticSource::microphone(rate, 0);
    ASSERT_TRUE(any && any->next(frame.get()));
    EXPECT_EQ(frame->nb_samples, 1024);
}

TEST(SyntheticSourceTest, NoSourceOfNothing) {
    // A zero size or rate gives no source, whereas a microphone refuses only a negative frame
    // size: 0 is accepted above.
    EXPECT_FALSE(media::SyntheticSource::camera(false, 0, 180, 15));
    EXPECT_FALSE(media::SyntheticSource::camera(false, 320, 180, 0));
    EXPECT_FALSE(media::SyntheticSource::microphone(0, 1024));
    EXPECT_FALSE(media::SyntheticSource::microphone(44100, -1));
}

}  // namespace
