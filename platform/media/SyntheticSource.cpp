/*
 * Builds test pictures or tone samples in FFmpeg frames. A factory checks the settings and fixes
 * the kind; next() then allocates a frame, fills it from count_ and advances count_ afterwards.
 * The content depends only on the settings and count_, so the clock and the tone carry on from
 * frame to frame. Pictures are painted in layers through fill(): bars, patch, then clock.
 */
#include "media/SyntheticSource.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "media/MediaLibraries.h"

namespace media {

namespace {

struct Yuv {
    uint8_t y, u, v;
};

// Studio-range BT.601, as encoders and players take YUV 4:2:0 without a stated range.
constexpr Yuv yuv(int red, int green, int blue) {
    // Weights are in 256ths. White gives (220 * 255 + 128) / 256 = 219, so y = 235; black gives y
    // = 16 and both chroma values 128.
    return {uint8_t(16 + (66 * red + 129 * green + 25 * blue + 128) / 256),
            uint8_t(128 + (-38 * red - 74 * green + 112 * blue + 128) / 256),
            uint8_t(128 + (112 * red - 94 * green - 18 * blue + 128) / 256)};
}

// In falling order of luma, so the back camera's bars darken from left to right.
constexpr std::array<Yuv, 8> kBars = {yuv(255, 255, 255), yuv(255, 255, 0), yuv(0, 255, 255), yuv(0, 255, 0),
                                      yuv(255, 0, 255),   yuv(255, 0, 0),   yuv(0, 0, 255),   yuv(0, 0, 0)};
constexpr Yuv kBackPatch = yuv(0xE0, 0x40, 0x20);
constexpr Yuv kFrontPatch = yuv(0x20, 0x40, 0xE0);
constexpr Yuv kWhite = yuv(255, 255, 255);
constexpr Yuv kBlack = yuv(0, 0, 0);

// Digits 0-9 and the point, 3 x 5 cells each, a row to three bits.
constexpr uint8_t kGlyphs[11][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {0, 0, 0, 0, 2},
};

// Fills [x0, x1) x [y0, y1) of a YUV 4:2:0 picture, clipped to it; chroma covers every
// pair of pixels the rectangle touches.
void fill(AVFrame* frame, int x0, int y0, int x1, int y1, Yuv colour) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, frame->width), y1 = std::min(y1, frame->height);
    // An empty rectangle must stop here: a negative width would reach memset as a huge size.
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) std::memset(frame->data[0] + y * frame->linesize[0] + x0, colour.y, x1 - x0);
    // Halving rounds the start down and the end up: columns 3 to 5 (x0 = 3, x1 = 6) touch chroma
    // samples 1 and 2.
    for (int y = y0 / 2; y < (y1 + 1) / 2; ++y) {
        std::memset(frame->data[1] + y * frame->linesize[1] + x0 / 2, colour.u, (x1 + 1) / 2 - x0 / 2);
        std::memset(frame->data[2] + y * frame->linesize[2] + x0 / 2, colour.v, (x1 + 1) / 2 - x0 / 2);
    }
}

}  // namespace

std::unique_ptr<SyntheticSource> SyntheticSource::camera(bool front, int width, int height, int fps) {
    if (width <= 0 || height <= 0 || fps <= 0 || !MediaLibraries::load()) return nullptr;
    std::unique_ptr<SyntheticSource> source(new SyntheticSource);
    source->front_ = front;
    source->width_ = width;
    source->height_ = height;
    source->fps_ = fps;
    return source;
}

std::unique_ptr<SyntheticSource> SyntheticSource::microphone(int sampleRate, int frameSize) {
    if (sampleRate <= 0 || frameSize < 0 || !MediaLibraries::load()) return nullptr;
    std::unique_ptr<SyntheticSource> source(new SyntheticSource);
    source->audio_ = true;
    source->sampleRate_ = sampleRate;
    source->frameSize_ = frameSize > 0 ? frameSize : 1024;
    return source;
}

bool SyntheticSource::next(AVFrame* frame) {
    av_frame_unref(frame);
    if (audio_) {
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = sampleRate_;
        frame->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        frame->nb_samples = frameSize_;
    } else {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width_;
        frame->height = height_;
        frame->sample_aspect_ratio = {1, 1};
    }
    // The buffer sizes come from the fields set above, so those must come first. On failure count_
    // stays put, and the next call tries the same picture or samples again.
    if (av_frame_get_buffer(frame, 0) < 0) return false;
    if (audio_) {
        writeTone(frame);
        count_ += frame->nb_samples;
    } else {
        drawPicture(frame);
        ++count_;
    }
    return true;
}

void SyntheticSource::drawPicture(AVFrame* frame) const {
    const int bars = int(kBars.size());
    for (int i = 0; i < bars; ++i) {
        // Each bar ends where the next begins, so rounding leaves no gap: a width of 100 puts
        // edges at 0, 12, 25, 37 and so on up to 100.
        fill(frame, i * width_ / bars, 0, (i + 1) * width_ / bars, height_, kBars[front_ ? bars - 1 - i : i]);
    }
    fill(frame, 0, 0, width_ / 4, height_ / 4, front_ ? kFrontPatch : kBackPatch);

    // The clock: seconds since the first picture, to a tenth, white on black at the bottom.
    const std::string clock = std::to_string(count_ / fps_) + "." + std::to_string(count_ * 10 / fps_ % 10);
    // At height 480 a cell is 10 pixels and a digit 30 x 50; below height 48 the cell stays at one
    // pixel.
    const int cell = std::max(1, height_ / 48);
    // Three columns of glyph and one blank.
    const int advance = 4 * cell;
    const int left = (width_ - int(clock.size()) * advance) / 2, top = height_ - 8 * cell;
    // One cell of margin all round; on the right it is the last character's blank column.
    fill(frame, left - cell, top - cell, left + int(clock.size()) * advance, top + 6 * cell, kBlack);
    for (std::size_t i = 0; i < clock.size(); ++i) {
        const auto& glyph = kGlyphs[clock[i] == '.' ? 10 : clock[i] - '0'];
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 3; ++column) {
                // Bit 4 is the left column: a row of 6 lights the left and middle cells.
                if (!(glyph[row] & (4 >> column))) continue;
                const int cx = left + int(i) * advance + column * cell, cy = top + row * cell;
                fill(frame, cx, cy, cx + cell, cy + cell, kWhite);
            }
        }
    }
}

void SyntheticSource::writeTone(AVFrame* frame) const {
    auto* samples = reinterpret_cast<float*>(frame->data[0]);
    for (int i = 0; i < frame->nb_samples; ++i) {
        // Phase is in cycles. The remainder keeps it small however long the tone runs, and 440
        // whole cycles fit in a second, so the wrap at sampleRate_ is seamless. A frequency that
        // is not a whole number would jump there.
        const double phase = double((count_ + i) % sampleRate_) * 440.0 / sampleRate_;
        samples[i] = float(0.125 * std::sin(2 * std::numbers::pi * phase));
    }
}

}  // namespace media
