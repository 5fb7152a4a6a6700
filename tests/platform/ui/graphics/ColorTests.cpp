/*
 * Checks how colours are parsed from hex text, packed into 32-bit RGBA and built from an image
 * pattern. A table of texts runs through both parsers: one reports refusal as an empty optional,
 * the other as a clear colour. The remaining tests cover the alpha argument, rounding and
 * clamping, and patterns.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ui/graphics/Color.h"
#include "ui/graphics/Image.h"

namespace {

struct HexCase {
    const char* text;
    std::optional<std::uint32_t> rgba;  // nullopt: not a colour
};

class HexColorTest : public testing::TestWithParam<HexCase> {};

TEST_P(HexColorTest, ParsesOrRefuses) {
    const HexCase& c = GetParam();
    auto parsed = ui::Color::parseHexString(c.text);
    // Must be an assertion that stops the test, since the optional is dereferenced below.
    ASSERT_EQ(parsed.has_value(), c.rgba.has_value()) << c.text;
    if (c.rgba) {
        EXPECT_EQ(parsed->rgba8(), *c.rgba) << c.text;
        EXPECT_EQ(ui::Color::fromHexString(c.text).rgba8(), *c.rgba) << c.text;
    } else {
        EXPECT_EQ(ui::Color::fromHexString(c.text).rgba8(), 0u) << c.text;
        EXPECT_TRUE(ui::Color::fromHexString(c.text).isClear()) << c.text;
    }
}

// Three digits are doubled, so #AbC gives AABBCC. Eight digits carry alpha first, while the packed
// value has it last: #80FF0000 becomes 0xFF000080. Surrounding white space is dropped, but a space
// inside the digits refuses the text.
INSTANTIATE_TEST_SUITE_P(Table, HexColorTest,
                         testing::Values(HexCase{"#333333", 0x333333FF}, HexCase{"333333", 0x333333FF},
                                         HexCase{"#68AEFF", 0x68AEFFFF}, HexCase{"68aeff", 0x68AEFFFF},
                                         HexCase{"#dfdfdf", 0xDFDFDFFF}, HexCase{"#DFDFDF", 0xDFDFDFFF},
                                         HexCase{"#fff", 0xFFFFFFFF}, HexCase{"#AbC", 0xAABBCCFF},
                                         HexCase{"#80FF0000", 0xFF000080}, HexCase{" #929292\n", 0x929292FF},
                                         HexCase{"", std::nullopt}, HexCase{"#", std::nullopt},
                                         HexCase{"#12345", std::nullopt}, HexCase{"#1234567", std::nullopt},
                                         HexCase{"#GGGGGG", std::nullopt}, HexCase{"##333333", std::nullopt},
                                         HexCase{"0x333333", std::nullopt}, HexCase{"red", std::nullopt},
                                         HexCase{"#12 456", std::nullopt}, HexCase{"#3333333333", std::nullopt}));

// Half of 255 is 127.5, which rounds up to 0x80. In the second case 128/255 times 0.5 is about
// 0.251, or 64 of 255, which is 0x40.
TEST(ColorTest, AlphaArgumentAppliesToParsedText) {
    EXPECT_EQ(ui::Color::fromHexString("#333333", 0.5).rgba8(), 0x33333380u);
    // An alpha pair in the text multiplies the argument.
    EXPECT_EQ(ui::Color::fromHexString("#80FFFFFF", 0.5).rgba8(), 0xFFFFFF40u);
}

// Channels round to the nearest step, so 0.5 gives 0x80 and 0.2 gives 0x33, and values outside 0
// to 1 are clamped before packing. Of the long integer only the low 24 bits count, leaving 345678
// with full alpha.
TEST(ColorTest, Rgba8RoundsAndClamps) {
    struct Case {
        ui::Color color;
        std::uint32_t rgba;
    } cases[] = {
        {ui::Color(1, 0, 0, 1), 0xFF0000FF},
        {ui::Color(0.5, 0.2, 0.0, 0.4), 0x80330066},
        {ui::Color(1.4, -0.2, 2, -1), 0xFF00FF00},
        {ui::Color::fromRGB(0x7F12345678LL), 0x345678FF},
    };
    for (const auto& c : cases) EXPECT_EQ(c.color.rgba8(), c.rgba);
}

TEST(ColorTest, PatternColourHoldsItsImageAndIsNotClear) {
    auto image = ui::Image::fromColor(ui::Color::white(), {2, 2});
    ui::Color c = ui::Color::patternImage(image);
    EXPECT_EQ(c.pattern, image);
    EXPECT_FALSE(c.isClear());
    EXPECT_NE(c, ui::Color::black());
}

}  // namespace
