/*
 * Builds small images in memory and checks encoding, decoding, scale, compositing, blur, resizing
 * and lookup by name in the bundle. Most tests compare single pixels within a tolerance that
 * allows for 8-bit rounding or lossy compression. Sizes are in points, which are pixels divided by
 * the scale. The lookup tests point the main bundle at a temporary directory, write encoded files
 * there and restore the old path afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "foundation/Bundle.h"
#include "ui/graphics/Image.h"

namespace {

using ui::Color;
using ui::Image;

// The label names the pixel or case in a failure message, as many calls sit inside loops.
void expectColorNear(const Color& actual, const Color& expected, double tolerance, const std::string& where) {
    EXPECT_NEAR(actual.red, expected.red, tolerance) << where;
    EXPECT_NEAR(actual.green, expected.green, tolerance) << where;
    EXPECT_NEAR(actual.blue, expected.blue, tolerance) << where;
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance) << where;
}

// A w x h image whose pixel (x, y) is colour(x, y).
template <class F>
std::shared_ptr<Image> makeImage(int w, int h, F colour, double scale = 1) {
    // Widening the width first makes the product a size_t, so it cannot overflow int.
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Color c = colour(x, y);
            // Pixels are stored premultiplied, with alpha in the top byte, then red, green and
            // blue. Green at alpha 0.5 therefore packs as 0x80008000, and a clear pixel is 0.
            auto ch = [&](double v) { return static_cast<std::uint32_t>(std::lround(v * c.alpha * 255)); };
            px[static_cast<std::size_t>(y) * w + x] = (static_cast<std::uint32_t>(std::lround(c.alpha * 255)) << 24) |
                                                      (ch(c.red) << 16) | (ch(c.green) << 8) | ch(c.blue);
        }
    }
    return std::make_shared<Image>(w, h, std::move(px), scale);
}

// Red rises from 0 to 1 across and green from 0 to 1 down, so a swapped or shifted axis shows up
// in the samples. Both sides must be at least 2, because the divisors are w - 1 and h - 1.
std::shared_ptr<Image> gradient(int w, int h) {
    return makeImage(w, h, [&](int x, int y) { return Color(double(x) / (w - 1), double(y) / (h - 1), 0.5, 1); });
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The table mixes opaque, partly transparent and fully clear pixels. The tolerance of 2.5 steps is
// needed because dividing a rounded premultiplied channel by a rounded alpha magnifies the error.
TEST(ImageTest, PngRoundTripKeepsPixelsAndAlpha) {
    auto original = makeImage(3, 2, [](int x, int y) {
        Color table[2][3] = {{Color(1, 0, 0, 1), Color(0, 1, 0, 0.5), Color(0, 0, 0, 0)},
                             {Color(0.2, 0.4, 0.6, 1), Color(1, 1, 1, 1), Color(0, 0, 1, 0.25)}};
        return table[y][x];
    });
    auto bytes = original->pngData();
    ASSERT_FALSE(bytes.empty());
    auto decoded = Image::fromData(std::span<const std::uint8_t>(bytes));
    // A failed decode gives null, so the test has to stop here before reading through it.
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->pixelWidth(), 3);
    ASSERT_EQ(decoded->pixelHeight(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            expectColorNear(decoded->pixelAt(x, y), original->pixelAt(x, y), 2.5 / 255,
                            std::to_string(x) + "," + std::to_string(y));
}

// The smooth gradient compresses with little error, which lets the samples stay within 12 steps of
// 255 at quality 0.9. The coarse version is compared by size only.
TEST(ImageTest, JpegRoundTripIsCloseAndLowerQualityIsSmaller) {
    auto original = gradient(64, 48);
    auto fine = original->jpegData(0.9);
    auto coarse = original->jpegData(0.1);
    ASSERT_FALSE(fine.empty());
    ASSERT_FALSE(coarse.empty());
    EXPECT_LT(coarse.size(), fine.size());
    auto decoded = Image::fromData(std::span<const std::uint8_t>(fine));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), (ui::Size{64, 48}));
    // Three corners and the middle; the braces after the first pair take their type from it.
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {32, 24}, {63, 47}})
        expectColorNear(decoded->pixelAt(x, y), original->pixelAt(x, y), 12.0 / 255, std::to_string(x));
}

// JPEG has no alpha channel, so clear pixels need a background. Their stored colour is black, and
// simply dropping the alpha would show that instead of white.
TEST(ImageTest, JpegFlattensTransparencyOverWhite) {
    auto clear = Image::fromColor(Color::clear(), {8, 8});
    auto decoded = Image::fromData(std::span<const std::uint8_t>(clear->jpegData(0.9)));
    ASSERT_TRUE(decoded);
    expectColorNear(decoded->pixelAt(4, 4), Color::white(), 3.0 / 255, "centre");
}

TEST(ImageTest, BadBytesGiveNoImage) {
    auto png = gradient(16, 16)->pngData();
    auto jpeg = gradient(16, 16)->jpegData(0.8);
    // Each entry gets further than plain text might: a PNG signature followed by junk, a JPEG
    // header with no picture, and real files cut in half. The halves have an intact header, so
    // they are refused only if the decoder insists on the complete pixel data.
    std::vector<std::vector<std::uint8_t>> cases = {
        {},
        {'h', 'e', 'l', 'l', 'o'},
        {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3, 4},
        {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'},
        std::vector<std::uint8_t>(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)),
        std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)),
        {'G', 'I', 'F', '8', '9', 'a'},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Image::fromData(std::span<const std::uint8_t>(cases[i])), nullptr) << "case " << i;
}

TEST(ImageTest, BytesDecodeAtTheScaleGivenAndTextBytesDecodeAlike) {
    const std::vector<std::uint8_t> png = gradient(60, 40)->pngData();
    const std::vector<std::uint8_t> jpeg = gradient(60, 40)->jpegData(0.9);
    struct Case {
        const char* name;
        // A reference to one of the two vectors above, which must outlive the table.
        const std::vector<std::uint8_t>& bytes;
        double scale;
        ui::Size points;
    } cases[] = {{"png 1x", png, 1, {60, 40}},
                 {"png 2x", png, 2, {30, 20}},
                 {"png 3x", png, 3, {20, 40.0 / 3}},
                 {"jpeg 2x", jpeg, 2, {30, 20}}};
    for (const auto& c : cases) {
        // The scale changes only the size in points. The pixels stay 60 by 40, and at scale 3 the
        // height is 40/3, not a whole number, hence the near comparison.
        auto image = Image::fromData(std::span<const std::uint8_t>(c.bytes), c.scale);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->pixelWidth(), 60) << c.name;
        EXPECT_EQ(image->pixelHeight(), 40) << c.name;
        EXPECT_EQ(image->scale(), c.scale) << c.name;
        EXPECT_NEAR(image->size().width, c.points.width, 1e-9) << c.name;
        EXPECT_NEAR(image->size().height, c.points.height, 1e-9) << c.name;
        // The same bytes seen as text. The explicit length matters, since image data contains zero
        // bytes that would end a C string early.
        auto fromText =
            Image::fromData(std::string_view(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()), c.scale);
        ASSERT_TRUE(fromText) << c.name;
        // A tolerance of 0 demands identical pixels: both overloads decode the same bytes.
        for (auto [x, y] : {std::pair{0, 0}, {59, 39}, {30, 20}})
            expectColorNear(fromText->pixelAt(x, y), image->pixelAt(x, y), 0, c.name);
    }
}
// The size is given in points and multiplied by the scale: 2 by 3 at scale 2 gives 4 by 6 pixels.
// The first and last pixels are sampled to show that the fill reaches both ends.
TEST(ImageTest, FromColorFillsEveryPixelAtItsScale) {
    struct Case {
        Color color;
        ui::Size size;
        double scale;
        int pixelWidth, pixelHeight;
    } cases[] = {{Color(1, 0, 0, 1), {1, 1}, 1, 1, 1},
                 {Color::fromHexString("#68AEFF"), {2, 3}, 2, 4, 6},
                 {Color(0, 0, 0, 0.5), {5, 1}, 3, 15, 3}};
    for (const auto& c : cases) {
        auto image = Image::fromColor(c.color, c.size, c.scale);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.pixelWidth);
        EXPECT_EQ(image->pixelHeight(), c.pixelHeight);
        EXPECT_EQ(image->size(), c.size);
        expectColorNear(image->pixelAt(0, 0), c.color, 1.5 / 255, "first");
        expectColorNear(image->pixelAt(c.pixelWidth - 1, c.pixelHeight - 1), c.color, 1.5 / 255, "last");
    }
    // This image is one pixel wide, so x = 1 lies outside it, and reading there gives clear rather
    // than failing.
    EXPECT_EQ(Image::fromColor(Color::white(), {1, 1})->pixelAt(1, 0), Color::clear());
}

TEST(ImageTest, OverlapWithColorShowsTheColourUnderTransparentPixels) {
    // Left half transparent, right half opaque blue, one half-transparent white column.
    auto image = makeImage(4, 2, [](int x, int) {
        if (x < 2) return Color::clear();
        if (x == 2) return Color(1, 1, 1, 0.5);
        return Color(0, 0, 1, 1);
    });
    auto over = image->overlapWithColor(Color(1, 0, 0, 1));
    ASSERT_TRUE(over);
    EXPECT_EQ(over->size(), image->size());
    expectColorNear(over->pixelAt(0, 0), Color(1, 0, 0, 1), 1.5 / 255, "transparent");
    // White at half alpha over red keeps red at 0.5 + 0.5 = 1 and leaves green and blue at 0.5.
    expectColorNear(over->pixelAt(2, 1), Color(1, 0.5, 0.5, 1), 2.5 / 255, "half");
    expectColorNear(over->pixelAt(3, 1), Color(0, 0, 1, 1), 1.5 / 255, "opaque");
}

// The dot sits at the exact centre of an odd-sized image, so each neighbour has a mirror image.
// The edge is 10 pixels away, five times the sigma, so practically no light reaches it.
TEST(ImageTest, BlurSpreadsASinglePixelSymmetrically) {
    auto dot = makeImage(21, 21, [](int x, int y) { return x == 10 && y == 10 ? Color::white() : Color::black(); });
    auto blurred = dot->gaussianBlur(2);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->size(), dot->size());
    double centre = blurred->pixelAt(10, 10).red;
    double near = blurred->pixelAt(11, 10).red;
    double far = blurred->pixelAt(13, 10).red;
    EXPECT_LT(centre, 0.2);
    EXPECT_GT(near, 0);
    EXPECT_LT(near, centre);
    EXPECT_LT(far, near);
    // Exact equality is intended: pixels at the same distance get the same weights, whether the
    // blur runs along rows or columns first.
    for (auto [x, y] : {std::pair{9, 10}, {10, 9}, {10, 11}})
        EXPECT_EQ(blurred->pixelAt(x, y), blurred->pixelAt(11, 10));
    for (auto [x, y] : {std::pair{9, 9}, {11, 9}, {9, 11}}) EXPECT_EQ(blurred->pixelAt(x, y), blurred->pixelAt(11, 11));
    EXPECT_EQ(blurred->pixelAt(0, 0), Color::black());
    // Light is spread, not lost: the sum stays about one white pixel.
    double sum = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) sum += blurred->pixelAt(x, y).red;
    // The wide margin covers faint outer pixels that round to 0 in 8 bits and drop out of the sum.
    // The expected centre is about 0.04, or 10 steps of 255.
    EXPECT_NEAR(sum, 1.0, 0.1);
    // A Gaussian of sigma 2 puts about 1 / (2 pi sigma^2) at the centre.
    EXPECT_NEAR(centre, 1.0 / (2 * M_PI * 4), 0.01);
}

// The caps go on a new image and the source stays as it was. The inset of 37 is larger than the
// 10-pixel image, yet it comes back as given, not clamped.
TEST(ImageTest, StretchableKeepsPixelsAndRemembersCaps) {
    auto image = gradient(10, 10);
    auto caps = image->stretchable({2, 37, 3, 4});
    EXPECT_TRUE(caps->isStretchable());
    EXPECT_FALSE(image->isStretchable());
    EXPECT_EQ(caps->capInsets(), (ui::EdgeInsets{2, 37, 3, 4}));
    EXPECT_EQ(caps->pixels(), image->pixels());
}

// Redirects the process-wide main bundle path for one test. The directory name includes the
// fixture's address, so two fixtures alive together in one process never share it.
class NamedImageTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("qv-images-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(dir_);
        // Read before the path is replaced, or the original would be lost.
        saved_ = foundation::Bundle::main().path();
        foundation::Bundle::setMainPath(dir_);
    }
    void TearDown() override {
        // Restored before the files are removed, so the bundle does not point at a deleted
        // directory.
        foundation::Bundle::setMainPath(saved_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::filesystem::path saved_;
};

// A bare name prefers the scaled file: "back" finds the 60 by 40 one at scale 2, which is 30 by 20
// points. Written with its extension, the name means exactly that file, at scale 1. A bare name
// also finds a .jpg. A path leading out of the bundle, an empty name and undecodable contents all
// give null.
TEST_F(NamedImageTest, FindsScaledFilesAndReportsPoints) {
    writeFile(dir_ / "back@2x.png", gradient(60, 40)->pngData());
    writeFile(dir_ / "back.png", gradient(30, 20)->pngData());
    writeFile(dir_ / "小头像@3x.png", gradient(90, 90)->pngData());
    writeFile(dir_ / "navbg.jpg", gradient(8, 4)->jpegData(0.9));
    writeFile(dir_ / "broken.png", {'n', 'o', 'p', 'e'});
    struct Case {
        const char* name;
        bool found;
        ui::Size size;
        double scale;
    } cases[] = {{"back", true, {30, 20}, 2}, {"小头像", true, {30, 30}, 3},
                 {"navbg", true, {8, 4}, 1},  {"back.png", true, {30, 20}, 1},
                 {"missing", false, {}, 0},   {"broken", false, {}, 0},
                 {"../back", false, {}, 0},   {"", false, {}, 0}};
    for (const auto& c : cases) {
        auto image = Image::named(c.name);
        ASSERT_EQ(image != nullptr, c.found) << c.name;
        // Expected misses end here; their size and scale in the table are only placeholders.
        if (!image) continue;
        EXPECT_EQ(image->size(), c.size) << c.name;
        EXPECT_EQ(image->scale(), c.scale) << c.name;
    }
}

// Bundle pictures are decoded on first use: the header decides whether there is a picture,
// and a body that does not decode draws as nothing rather than as garbage.
TEST_F(NamedImageTest, DecodesOnFirstUseAndLeavesADamagedBodyTransparent) {
    auto whole = gradient(60, 40);
    auto png = whole->pngData();
    writeFile(dir_ / "whole@2x.png", png);
    // The overwrite starts at byte 60, beyond the signature and the header chunk, which together
    // take 33. It spares the last 12 bytes, the closing IEND chunk. The range is valid only while
    // the file is longer than 72 bytes.
    auto damaged = png;
    // Past the header and into the compressed pixels.
    std::fill(damaged.begin() + 60, damaged.end() - 12, std::uint8_t{0x5A});
    writeFile(dir_ / "damaged@2x.png", damaged);

    auto named = Image::named("whole");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->size(), (ui::Size{30, 20}));
    EXPECT_EQ(named->pixels(), whole->pixels());
    EXPECT_EQ(named->pngData(), png);

    auto broken = Image::named("damaged");
    // Found despite the damage, because the intact header is enough to give a size; the failure
    // shows only when a pixel is read.
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->size(), (ui::Size{30, 20}));
    EXPECT_EQ(broken->pixelAt(10, 10), Color::clear());
    EXPECT_FALSE(Image::fromFile((dir_ / "damaged@2x.png").string())) << "read at once, damaged bytes are refused";
}

// Each source pixel becomes a block 10 wide. The samples at 2 and 17 keep well clear of the seam
// at x = 10, where smoothing may mix the two colours.
TEST(ImageTest, ResizedDrawsTheImageAtTheNewSize) {
    auto half = makeImage(2, 1, [](int x, int) { return x == 0 ? Color(1, 0, 0, 1) : Color(0, 0, 1, 1); });
    auto big = half->resized({20, 10});
    ASSERT_TRUE(big);
    EXPECT_EQ(big->pixelWidth(), 20);
    expectColorNear(big->pixelAt(2, 5), Color(1, 0, 0, 1), 2.0 / 255, "left");
    expectColorNear(big->pixelAt(17, 5), Color(0, 0, 1, 1), 2.0 / 255, "right");
}

}  // namespace
