/*
 * Draws small scenes through a painter into an image and then reads pixels back to see where the
 * ink landed. Shape tests compare exact packed colours at points chosen just inside and outside an
 * edge. Text tests count pixels and check their bounds instead, since glyph outlines depend on the
 * installed fonts. Coordinates passed to the painter are points, while those read back are pixels,
 * and the two differ when the scale is not 1.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include "ui/graphics/Image.h"
#include "ui/graphics/Painter.h"
#include "ui/text/TextMeasure.h"

namespace {

using ui::Color;
using ui::Image;
using ui::Painter;
using ui::Rect;

const Color kRed(1, 0, 0, 1);
const Color kBlue(0, 0, 1, 1);

// Packed as 0xRRGGBBAA, so opaque red is 0xFF0000FF and an untouched pixel is 0.
std::uint32_t at(const Image& image, int x, int y) { return image.pixelAt(x, y).rgba8(); }

// The corner arcs have radius 10. The middle of pixel (1, 38) is about 12 from the arc centre (10,
// 30), so it stays clear, while (5, 5) is about 6.4 from (10, 10) and is filled. The points at
// (20, 0) and (0, 20) lie on the straight edges.
TEST(PainterTest, FillsARoundedRectangle) {
    auto image = Image::render({40, 40}, 1, [](Painter& p) { p.fillRect(Rect(0, 0, 40, 40), kRed, 10); });
    struct Case {
        int x, y;
        std::uint32_t rgba;
    } cases[] = {{0, 0, 0},           {39, 39, 0},         {1, 38, 0},        {20, 20, 0xFF0000FF},
                 {20, 0, 0xFF0000FF}, {0, 20, 0xFF0000FF}, {5, 5, 0xFF0000FF}};
    for (const auto& c : cases) EXPECT_EQ(at(*image, c.x, c.y), c.rgba) << c.x << "," << c.y;
}

TEST(PainterTest, BorderLiesInsideTheEdge) {
    auto image = Image::render({20, 20}, 2, [](Painter& p) { p.strokeRect(Rect(0, 0, 20, 20), kBlue, 2); });
    // At scale 2, a 2-point border is 4 pixels wide from the edge inwards.
    for (int x : {0, 3}) EXPECT_EQ(at(*image, x, 20), 0x0000FFFFu) << x;
    for (int x : {4, 20}) EXPECT_EQ(at(*image, x, 20), 0u) << x;
    EXPECT_EQ(at(*image, 39, 39), 0x0000FFFFu);
}

// Without grouping, two fills at half alpha would add up to 0.75 where they overlap. At x = 2 both
// rectangles cover the pixel and at x = 7 only one, yet both must read 0.5.
TEST(PainterTest, LayerAlphaAppliesToTheGroupOnce) {
    auto image = Image::render({10, 10}, 1, [](Painter& p) {
        p.beginLayer(0.5);
        p.fillRect(Rect(0, 0, 10, 10), kRed);
        p.fillRect(Rect(0, 0, 5, 10), kRed);  // overlap stays at the layer's alpha
        p.endLayer();
    });
    EXPECT_NEAR(image->pixelAt(2, 5).alpha, 0.5, 0.01);
    EXPECT_NEAR(image->pixelAt(7, 5).alpha, 0.5, 0.01);
}

TEST(PainterTest, ClipAndTransformsPlaceDrawing) {
    auto image = Image::render({20, 20}, 1, [](Painter& p) {
        p.save();
        p.translate(10, 0);
        // The clip is set after the translation, so it covers x from 10 to 15 in the image. The
        // fill is far wider, which leaves the clip alone to decide where red ends.
        p.clip(Rect(0, 0, 5, 20));
        p.fillRect(Rect(-10, 0, 40, 20), kRed);
        // Undoes both the shift and the clip. Still in force, they would move the blue square away
        // from the origin, where it is expected to cover 4 by 4 pixels after scaling.
        p.restore();
        p.concat(ui::AffineTransform::scale(2, 2));
        p.fillRect(Rect(0, 0, 2, 2), kBlue);
    });
    struct Case {
        int x, y;
        std::uint32_t rgba;
    } cases[] = {{9, 10, 0}, {10, 10, 0xFF0000FF}, {14, 10, 0xFF0000FF}, {15, 10, 0}, {3, 3, 0x0000FFFF}, {4, 4, 0}};
    for (const auto& c : cases) EXPECT_EQ(at(*image, c.x, c.y), c.rgba) << c.x << "," << c.y;
}

TEST(PainterTest, PatternColoursTileTheirImage) {
    auto tile = Image::render({2, 1}, 1, [](Painter& p) {
        p.fillRect(Rect(0, 0, 1, 1), kRed);
        p.fillRect(Rect(1, 0, 1, 1), kBlue);
    });
    auto image = Image::render({6, 2}, 1, [&](Painter& p) { p.fillRect(Rect(0, 0, 6, 2), Color::patternImage(tile)); });
    // The tile repeats every two pixels, so even columns are red and odd ones blue. Reading row 1
    // of a tile one pixel high shows that it repeats downwards as well.
    for (int x = 0; x < 6; ++x) EXPECT_EQ(at(*image, x, 1), x % 2 ? 0x0000FFFFu : 0xFF0000FFu) << x;
}

// The image is 20 by 10 in a 40 by 40 box. Aspect fit doubles it to 40 by 20, filling rows 10 to
// 29; aspect fill enlarges it four times and overflows sideways. Centred at its own size it covers
// x 10 to 29 and y 15 to 24. Samples for the fitted and centred modes stay a pixel inside the
// edge.
TEST(PainterTest, ImagesFollowTheContentMode) {
    auto wide = Image::fromColor(kRed, {20, 10});
    struct Case {
        ui::ContentMode mode;
        std::vector<std::pair<int, int>> red, clear;
    } cases[] = {
        {ui::ContentMode::ScaleToFill, {{0, 0}, {39, 39}}, {}},
        {ui::ContentMode::ScaleAspectFit, {{0, 11}, {39, 28}}, {{20, 8}, {20, 31}}},
        {ui::ContentMode::ScaleAspectFill, {{0, 0}, {39, 39}}, {}},
        {ui::ContentMode::Center, {{11, 16}, {28, 23}}, {{9, 20}, {20, 14}}},
        {ui::ContentMode::TopLeft, {{0, 0}, {19, 9}}, {{20, 0}, {0, 10}}},
        {ui::ContentMode::BottomRight, {{20, 30}, {39, 39}}, {{19, 39}, {39, 29}}},
    };
    for (const auto& c : cases) {
        auto image = Image::render({40, 40}, 1, [&](Painter& p) { p.drawImage(*wide, Rect(0, 0, 40, 40), c.mode); });
        for (auto [x, y] : c.red) EXPECT_EQ(at(*image, x, y), 0xFF0000FFu) << int(c.mode) << " " << x << "," << y;
        for (auto [x, y] : c.clear) EXPECT_EQ(at(*image, x, y), 0u) << int(c.mode) << " " << x << "," << y;
    }
}

TEST(PainterTest, StretchableImagesKeepTheirCaps) {
    // Red three-pixel left edge, blue elsewhere.
    auto source = Image::render({10, 10}, 1, [](Painter& p) {
        p.fillRect(Rect(0, 0, 10, 10), kBlue);
        p.fillRect(Rect(0, 0, 3, 10), kRed);
    });
    // Capped, the red edge stays 3 pixels wide, so x = 4 is already blue. Uncapped, the fourfold
    // stretch widens it to 12, so x = 8 is still red.
    auto capped = source->stretchable({0, 3, 0, 3});
    auto plain = Image::render({40, 10}, 1, [&](Painter& p) { p.drawImage(*source, Rect(0, 0, 40, 10)); });
    auto stretched = Image::render({40, 10}, 1, [&](Painter& p) { p.drawImage(*capped, Rect(0, 0, 40, 10)); });
    EXPECT_EQ(at(*stretched, 2, 5), 0xFF0000FFu);
    EXPECT_EQ(at(*stretched, 4, 5), 0x0000FFFFu);
    EXPECT_EQ(at(*plain, 8, 5), 0xFF0000FFu);  // without caps the edge is stretched with the rest
}

// Half of a 30-point glyph is 15, and 2 more pixels allow for differences between fonts.
TEST(PainterTest, DrawsTextInsideItsRectangle) {
    ui::Font font = ui::Font::system(30);
    auto image = Image::render({100, 60}, 1, [&](Painter& p) {
        p.fillRect(Rect(0, 0, 100, 60), Color::white());
        p.drawText("中", font, Color::black(), Rect(10, 0, 80, 60), ui::TextAlignment::Center, 1,
                   ui::LineBreakMode::TruncatingTail, ui::TextVerticalAlignment::Center);
    });
    // The glyph is about 30x30 around the centre; the edges stay white.
    int dark = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 100; ++x) {
            bool isDark = image->pixelAt(x, y).red < 0.5;
            if (isDark) {
                ++dark;
                EXPECT_GE(x, 50 - 17);
                EXPECT_LE(x, 50 + 17);
                EXPECT_GE(y, 30 - 17);
                EXPECT_LE(y, 30 + 17);
            }
        }
    }
    // The bounds above would also hold for a blank image, so a minimum of dark pixels proves that
    // the glyph was drawn.
    EXPECT_GT(dark, 60);
}

TEST(PainterTest, ColourRunsAfterAnEmojiColourTheRightCharacter) {
    ui::Font font = ui::Font::system(20);
    ui::AttributedString text("😀中", {.font = font, .foregroundColor = Color::black()});
    // Ranges count UTF-16 units. The emoji takes two, so the character after it starts at index 2;
    // counting whole characters would put it at 1.
    text.addForegroundColor(kRed, {2, 1});
    double split = ui::boundingSize(ui::AttributedString("😀", {.font = font}), 0).width;
    auto image = Image::render({80, 40}, 1, [&](Painter& p) {
        p.drawText(text, Rect(0, 0, 80, 40), ui::TextAlignment::Left, 1, ui::LineBreakMode::Clip);
    });
    int redLeft = 0, redRight = 0, darkLeft = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 80; ++x) {
            Color c = image->pixelAt(x, y);
            if (c.alpha < 0.5) continue;
            bool red = c.red > 0.5 && c.green < 0.3;
            // One pixel on each side of the split is left out, because smoothed edges of the two
            // glyphs may touch there.
            if (x < split - 1) (red ? redLeft : darkLeft)++;
            if (x > split + 1 && red) ++redRight;
        }
    }
    EXPECT_EQ(redLeft, 0);
    EXPECT_GT(redRight, 20);
    EXPECT_GT(darkLeft, 0);  // the emoji (or its fallback box) is drawn, in black
}

// A 14 by 14 image is squeezed into bounds of 14 by 10, so the bounds decide the drawn size. The
// box should start where the character before it ends and stand on the baseline, which lies one
// ascender below the top.
TEST(PainterTest, AttachmentsDrawTheirImageInTheirBoundsOnly) {
    ui::Font font = ui::Font::system(20);
    ui::AttributedString text("中", {.font = font, .foregroundColor = Color::black()});
    text.append(ui::AttributedString::withAttachment({Image::fromColor(kRed, {14, 14}), Rect(0, 0, 14, 10)}));
    double x0 = ui::boundingSize(ui::AttributedString("中", {.font = font}), 0).width;
    double baseline = font.ascender();
    auto image = Image::render({60, 40}, 1, [&](Painter& p) {
        p.drawText(text, Rect(0, 0, 60, 40), ui::TextAlignment::Left, 1, ui::LineBreakMode::Clip);
    });
    int red = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            // Only pure red counts, which skips the text and any blended edge pixels.
            if (image->pixelAt(x, y).rgba8() != 0xFF0000FFu) continue;
            ++red;
            EXPECT_GE(x, x0 - 1);
            EXPECT_LE(x, x0 + 14);
            EXPECT_GE(y, baseline - 11);  // the box rests on the baseline
            EXPECT_LE(y, baseline + 1);
        }
    }
    // The full box is 140 pixels; 12 by 8 allows a blended pixel to be lost along each side.
    EXPECT_GE(red, 12 * 8);
}

// Five characters of 20 points need about 100 of the 110 available, so each group takes a line of
// its own. A limit of 0 means no limit, and that run proves there is text to cut off when the
// limit is 1.
TEST(PainterTest, TextBeyondTheLineLimitIsNotDrawn) {
    ui::Font font = ui::Font::system(20);
    const std::string text = "第一行文字 第二行文字 第三行文字";
    auto drawLines = [&](int lines) {
        return Image::render({110, 100}, 1, [&](Painter& p) {
            p.drawText(text, font, Color::black(), Rect(0, 0, 110, 100), ui::TextAlignment::Left, lines,
                       ui::LineBreakMode::WordWrap);
        });
    };
    auto inkBelow = [](const Image& image, int y0) {
        int ink = 0;
        for (int y = y0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x) ink += image.pixelAt(x, y).alpha > 0.5;
        return ink;
    };
    double lineHeight = ui::boundingSize("第", font, 0).height;
    // Adding 1 after truncation starts the count just past the first line, even when its height is
    // fractional.
    int belowFirstLine = static_cast<int>(lineHeight) + 1;
    EXPECT_EQ(inkBelow(*drawLines(1), belowFirstLine), 0);
    EXPECT_GT(inkBelow(*drawLines(0), belowFirstLine), 0);
}

TEST(PainterTest, LinesAndShadows) {
    auto image = Image::render({20, 20}, 1, [](Painter& p) {
        // A width of 2 is centred on y = 10, so it fills exactly rows 9 and 10.
        p.drawLine({0, 10}, {20, 10}, kRed, 2);
        // The offset moves the shadow down to rows 12 to 15. Row 14 is well inside it, row 11 gets
        // only the blur, and row 3, within the unshifted rectangle, stays empty because only the
        // shadow is drawn.
        p.drawShadow(Rect(5, 0, 4, 4), 0, Color(0, 0, 0, 0.5), {0, 12}, 2);
    });
    EXPECT_EQ(at(*image, 18, 9), 0xFF0000FFu);
    EXPECT_EQ(at(*image, 18, 10), 0xFF0000FFu);
    EXPECT_EQ(at(*image, 18, 8), 0u);
    EXPECT_EQ(at(*image, 18, 11), 0u);
    // The shadow sits at the offset, soft at its edge.
    EXPECT_GT(image->pixelAt(7, 14).alpha, 0.2);
    EXPECT_LT(image->pixelAt(7, 14).alpha, 0.55);
    EXPECT_GT(image->pixelAt(7, 11).alpha, 0);
    EXPECT_LT(image->pixelAt(7, 11).alpha, image->pixelAt(7, 14).alpha);
    EXPECT_EQ(image->pixelAt(7, 3).alpha, 0);
}

}  // namespace
