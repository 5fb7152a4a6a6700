/*
 * Builds small GIFs in memory with the encoder helpers, decodes them and compares the composed
 * frames pixel by pixel with the expected colours. A test describes its frames in a GifSpec,
 * encodeGif turns that into bytes, and decode returns an image, or null when no usable frame could
 * be read. The cases cover composition, disposal, delays, loop counts, interlacing and clipping,
 * as well as damaged or foreign input.
 */
#include <gtest/gtest.h>

#include "kits/AnimatedImage.h"
#include "platform/kits/GifEncoder.h"

using kits::AnimatedImage;
using namespace kits_test;

namespace {

// Pixels are 0xAARRGGBB. kClear has zero alpha too, so it differs from opaque black.
constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kClear = 0;

// Reads the composed canvas of a frame, not just the patch that the frame carries. The coordinates
// are not checked, so they must lie inside the canvas.
std::uint32_t pixel(const AnimatedImage& gif, std::size_t frame, int x, int y) {
    const auto& image = *gif.frame(frame).image;
    return image.pixels()[static_cast<std::size_t>(y) * image.pixelWidth() + x];
}

std::shared_ptr<AnimatedImage> decode(const std::string& bytes) { return AnimatedImage::fromData(bytes); }

}  // namespace

TEST(AnimatedImageTest, TwoFramesAreComposedWithTheirDelaysAndTransparency) {
    // The last field is the loop count: 0 writes a looping extension that means endless
    // repetition, whereas an empty optional writes none.
    GifSpec spec{4, 4, basicPalette(), {}, 0};
    spec.frames.push_back(solidFrame(0, 0, 4, 4, 0, 10));
    // A 2x2 blue patch at (1, 1) whose top-left pixel is transparent (index 3).
    GifFrameSpec patch = solidFrame(1, 1, 2, 2, 2, 25);
    patch.indices[0] = 3;
    patch.transparentIndex = 3;
    spec.frames.push_back(patch);

    auto gif = decode(encodeGif(spec));
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frameCount(), 2u);
    EXPECT_EQ(gif->size(), (ui::Size{4, 4}));
    // GIF delays count hundredths of a second, so 10 and 25 become 0.10 and 0.25, together 0.35.
    EXPECT_DOUBLE_EQ(gif->frame(0).delay, 0.10);
    EXPECT_DOUBLE_EQ(gif->frame(1).delay, 0.25);
    EXPECT_DOUBLE_EQ(gif->duration(), 0.35);
    EXPECT_EQ(gif->loopCount(), 0);
    EXPECT_EQ(gif->posterImage(), gif->frame(0).image);

    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(*gif, 0, x, y), kRed) << x << "," << y;
    EXPECT_EQ(pixel(*gif, 1, 1, 1), kRed) << "transparent pixel shows the frame below";
    EXPECT_EQ(pixel(*gif, 1, 2, 1), kBlue);
    EXPECT_EQ(pixel(*gif, 1, 1, 2), kBlue);
    EXPECT_EQ(pixel(*gif, 1, 2, 2), kBlue);
    EXPECT_EQ(pixel(*gif, 1, 0, 0), kRed);
    EXPECT_EQ(pixel(*gif, 1, 3, 3), kRed);
}

TEST(AnimatedImageTest, DisposalMethodDecidesWhatTheNextFrameStartsFrom) {
    struct Case {
        int disposal;
        std::uint32_t underPatchAfterwards;
    };
    // The second frame paints blue over red in the top left corner. The first two methods leave
    // the blue for the third frame, background disposal clears the patch to transparent, and
    // previous disposal brings the red back.
    const Case cases[] = {
        {DISPOSAL_UNSPECIFIED, kBlue},
        {DISPOSE_DO_NOT, kBlue},
        {DISPOSE_BACKGROUND, kClear},
        {DISPOSE_PREVIOUS, kRed},
    };
    for (const auto& c : cases) {
        GifSpec spec{4, 4, basicPalette(), {}, {}};
        spec.frames.push_back(solidFrame(0, 0, 4, 4, 0));
        spec.frames.push_back(solidFrame(0, 0, 2, 2, 2, 10, c.disposal));
        // This frame touches only (3, 3), so the other pixels show what disposal left behind.
        spec.frames.push_back(solidFrame(3, 3, 1, 1, 1));
        auto gif = decode(encodeGif(spec));
        ASSERT_TRUE(gif);
        ASSERT_EQ(gif->frameCount(), 3u);
        // Disposal takes effect after a frame has been shown, so the patch itself is blue in all
        // four cases.
        EXPECT_EQ(pixel(*gif, 1, 0, 0), kBlue) << "disposal " << c.disposal;
        EXPECT_EQ(pixel(*gif, 2, 0, 0), c.underPatchAfterwards) << "disposal " << c.disposal;
        EXPECT_EQ(pixel(*gif, 2, 1, 1), c.underPatchAfterwards) << "disposal " << c.disposal;
        EXPECT_EQ(pixel(*gif, 2, 2, 2), kRed) << "outside the patch, disposal " << c.disposal;
        EXPECT_EQ(pixel(*gif, 2, 3, 3), kGreen) << "disposal " << c.disposal;
    }
}

TEST(AnimatedImageTest, ShortDelaysPlayAtATenthOfASecond) {
    // Delays of 0 and 1 hundredths are replaced by 0.1 s. From 2 upwards the stored value holds,
    // so 2 gives 0.02 and 150 gives 1.5.
    const std::pair<int, double> cases[] = {{0, 0.1}, {1, 0.1}, {2, 0.02}, {5, 0.05}, {150, 1.5}};
    for (auto [centiseconds, seconds] : cases) {
        GifSpec spec{1, 1, basicPalette(), {solidFrame(0, 0, 1, 1, 0, centiseconds)}, {}};
        auto gif = decode(encodeGif(spec));
        ASSERT_TRUE(gif);
        EXPECT_DOUBLE_EQ(gif->frame(0).delay, seconds) << centiseconds << " cs";
    }
}

TEST(AnimatedImageTest, LoopCountComesFromTheLoopingExtension) {
    // A file without the extension plays once. 1000 needs both bytes of the stored count, so it
    // also checks their order.
    const std::pair<std::optional<int>, int> cases[] = {{std::nullopt, 1}, {0, 0}, {3, 3}, {1000, 1000}};
    for (auto [extension, expected] : cases) {
        GifSpec spec{1, 1, basicPalette(), {solidFrame(0, 0, 1, 1, 0), solidFrame(0, 0, 1, 1, 1)}, extension};
        auto gif = decode(encodeGif(spec));
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->loopCount(), expected);
    }
}

TEST(AnimatedImageTest, InterlacedRowsLandInTheirPlaces) {
    GifSpec spec{1, 8, {}, {}, {}};
    // Eight shades of red, one for each row, reveal any row that lands in the wrong place: row 7
    // must come out with red 210.
    for (int i = 0; i < 8; ++i) spec.palette.push_back({static_cast<GifByteType>(i * 30), 0, 0});
    GifFrameSpec f = solidFrame(0, 0, 1, 8, 0);
    for (int y = 0; y < 8; ++y) f.indices[y] = static_cast<std::uint8_t>(y);
    f.interlaced = true;
    spec.frames.push_back(f);
    auto gif = decode(encodeGif(spec));
    ASSERT_TRUE(gif);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(pixel(*gif, 0, 0, y), 0xFF000000u | (std::uint32_t(y * 30) << 16)) << y;
}

TEST(AnimatedImageTest, AFrameReachingPastTheCanvasIsClipped) {
    // The 3x3 frame starts at (1, 1) on a 2x2 canvas, so a single pixel of it is visible and the
    // rest of the canvas stays clear.
    GifSpec spec{2, 2, basicPalette(), {solidFrame(1, 1, 3, 3, 2)}, {}};
    auto gif = decode(encodeGif(spec));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->size(), (ui::Size{2, 2}));
    EXPECT_EQ(pixel(*gif, 0, 1, 1), kBlue);
    EXPECT_EQ(pixel(*gif, 0, 0, 0), kClear);
}

TEST(AnimatedImageTest, BytesThatAreNotAUsableGifGiveNothing) {
    const std::string good = encodeGif({4, 4, basicPalette(), {solidFrame(0, 0, 4, 4, 0), solidFrame(0, 0, 4, 4, 1)}, {}});
    const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
    // The cut at 13 + 12 keeps the 6-byte signature, the 7-byte screen descriptor and four palette
    // entries of three bytes, but no frame. The 5000x5000 file carries a sound 1x1 frame, so its
    // canvas size is what must turn it down.
    const std::pair<std::string, std::string> cases[] = {
        {"empty", ""},
        {"text", "hello, world"},
        {"png signature", png},
        {"signature only", "GIF89a"},
        {"signature and junk", "GIF89a" + std::string(64, '\xff')},
        {"header without any frame", good.substr(0, 13 + 12)},
        {"cut inside the first frame", good.substr(0, good.size() / 3)},
        {"huge logical screen", encodeGif({5000, 5000, basicPalette(), {solidFrame(0, 0, 1, 1, 0)}, {}})},
    };
    for (const auto& [name, bytes] : cases) EXPECT_EQ(decode(bytes), nullptr) << name;
}

TEST(AnimatedImageTest, AStreamCutAfterCompleteFramesKeepsThem) {
    const std::string first = encodeGif({4, 4, basicPalette(), {solidFrame(0, 0, 4, 4, 0)}, {}});
    const std::string both = encodeGif({4, 4, basicPalette(), {solidFrame(0, 0, 4, 4, 0), solidFrame(0, 0, 4, 4, 1)}, {}});
    // Everything of the first file but its trailer byte, then a few bytes of the second frame.
    const std::string cut = both.substr(0, first.size() - 1 + 12);
    auto gif = decode(cut);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->frameCount(), 1u);
    EXPECT_EQ(pixel(*gif, 0, 0, 0), kRed);
}

TEST(AnimatedImageTest, SignatureCheck) {
    // Only the first six bytes count, so trailing text is accepted, while a shorter input must
    // fail.
    const std::pair<std::string, bool> cases[] = {{"GIF87a", true}, {"GIF89a...", true}, {"GIF88a", false}, {"GIF8", false}, {"", false}};
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(AnimatedImage::looksLikeGif({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}), expected)
            << text;
    }
}
