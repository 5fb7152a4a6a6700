#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "ui/graphics/Geometry.h"
#include "ui/graphics/Image.h"

namespace kits {

// A decoded animated GIF: every frame already composed over the ones before it
// (disposal methods applied), so each frame is a whole picture of the canvas size.
class AnimatedImage {
public:
    struct Frame {
        std::shared_ptr<ui::Image> image;
        double delay = 0.1;  // seconds
    };

    // nullptr when the bytes are not a GIF, hold no complete frame, or describe a
    // picture too large to hold in memory. A stream cut short after complete frames
    // keeps those frames, as browsers do.
    static std::shared_ptr<AnimatedImage> fromData(std::span<const std::uint8_t> bytes);
    static std::shared_ptr<AnimatedImage> fromData(std::string_view bytes);
    // The six signature bytes "GIF87a" or "GIF89a".
    static bool looksLikeGif(std::span<const std::uint8_t> bytes);

    explicit AnimatedImage(std::vector<Frame> frames, int loopCount);

    std::size_t frameCount() const { return frames_.size(); }
    const Frame& frame(std::size_t index) const { return frames_.at(index); }
    const std::vector<Frame>& frames() const { return frames_; }
    // The first frame, shown while the animation does not run.
    const std::shared_ptr<ui::Image>& posterImage() const { return frames_.front().image; }
    ui::Size size() const { return posterImage()->size(); }
    // How many times the animation plays; 0 for ever. A GIF without a loop
    // extension plays once.
    int loopCount() const { return loopCount_; }
    // The sum of the frame delays, in seconds.
    double duration() const;

    // Limits that keep a hostile file from exhausting memory.
    static constexpr std::int64_t kMaxCanvasPixels = 4096LL * 4096LL;
    static constexpr std::int64_t kMaxTotalPixels = 32LL * 1024 * 1024;

private:
    std::vector<Frame> frames_;
    int loopCount_;
};

}  // namespace kits
