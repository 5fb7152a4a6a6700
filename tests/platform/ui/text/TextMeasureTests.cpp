/*
 * Measures text with real fonts and compares the sizes with values worked out from the point size,
 * a one-line measurement or the bounds of an attachment. A width of 0 means no wrapping limit,
 * which gives the natural one-line size that several tests use as their yardstick. Results are
 * rounded and depend on the font, so most checks allow a tolerance instead of asking for exact
 * numbers.
 */
#include <gtest/gtest.h>

#include "ui/graphics/Image.h"
#include "ui/text/TextMeasure.h"
#include "ui/text/TextUtf16.h"

namespace {

TEST(TextMeasureTest, OneLineAtSeventeenPointsIsAboutSeventeenToTwentyFiveHigh) {
    ui::Size size = ui::boundingSize("Hello 你好", ui::Font::system(17), 0);
    EXPECT_GE(size.height, 17);
    EXPECT_LE(size.height, 25);
    EXPECT_EQ(size.height, std::ceil(size.height));  // whole points
}

TEST(TextMeasureTest, CjkTextIsOneEmPerCharacter) {
    ui::Font font = ui::Font::named("STHeitiSC-Medium", 16).value();
    double previous = 0;
    for (const char* text : {"中", "中文", "中文字体", "中文字体测试一下"}) {
        double width = ui::boundingSize(text, font, 0).width;
        EXPECT_GT(width, previous) << text;
        // These characters take one UTF-16 unit each, so the unit count is the character count:
        // the eight characters of the last text should come to about 128 points.
        EXPECT_NEAR(width, 16.0 * ui::utf16Length(text), 1.0) << text;
        previous = width;
    }
}

TEST(TextMeasureTest, WrappingAtAWidthMakesMoreLines) {
    ui::Font font = ui::Font::system(14);
    const std::string text = "直播间的弹幕消息会在这里换行显示 and some Latin words too";
    ui::Size oneLine = ui::boundingSize(text, font, 0);
    ui::AttributedString attributed(text, {.font = font});
    EXPECT_EQ(ui::lineCount(attributed, 0), 1);
    struct Case {
        double width;
        // The extra point in the first case keeps rounding from forcing a wrap. Half the natural
        // width cannot hold the text on one line, so at least two are needed.
        int minLines;
    } cases[] = {{oneLine.width + 1, 1}, {oneLine.width / 2, 2}, {100, 4}};
    for (const auto& c : cases) {
        ui::Size wrapped = ui::boundingSize(text, font, c.width);
        int lines = ui::lineCount(attributed, c.width);
        EXPECT_GE(lines, c.minLines) << c.width;
        EXPECT_LE(wrapped.width, std::ceil(c.width)) << c.width;
        // The size and the line count come from separate calls and must agree on where the text
        // wraps. The tolerance grows with the number of lines, as rounding may add up.
        EXPECT_NEAR(wrapped.height, lines * oneLine.height, lines * 1.0) << c.width;
    }
    // A line limit keeps the first lines only.
    EXPECT_NEAR(ui::boundingSize(text, font, 100, 2).height, ui::boundingSize("直播", font, 0).height * 2, 1.0);
    // Empty text has no height either, not that of one blank line.
    EXPECT_EQ(ui::boundingSize("", font, 100), (ui::Size{0, 0}));
}

TEST(TextMeasureTest, FontsOverUtf16RangesLandOnTheirCharacters) {
    // A big font on the character after an emoji widens exactly that character.
    const std::string text = "😀中a";
    ui::AttributedString plain(text, {.font = ui::Font::system(10)});
    double plainWidth = ui::boundingSize(plain, 0).width;
    // The width of the letter as a fraction of the point size. Measuring at 100 points keeps the
    // effect of rounding small.
    double latinEm = ui::boundingSize("a", ui::Font::system(100), 0).width / 100;
    struct Case {
        ui::TextRange range;
        bool cjk, latin;  // which characters the range should cover
    } cases[] = {{{2, 1}, true, false}, {{3, 1}, false, true}, {{2, 2}, true, true}};
    for (const auto& c : cases) {
        ui::AttributedString s = plain;
        s.addFont(ui::Font::system(40), c.range);
        double growth = ui::boundingSize(s, 0).width - plainWidth;
        // Going from 10 to 40 points adds 30 points to 中, which is one em wide, and 30 times the
        // letter's fraction to the "a". A range counted in code points would start one place off
        // and miss these sums.
        double expected = (c.cjk ? 30 : 0) + (c.latin ? 30 * latinEm : 0);
        EXPECT_NEAR(growth, expected, 2.0) << c.range.location << "+" << c.range.length;
    }
}

TEST(TextMeasureTest, AttachmentsTakeTheirBoundsWidth) {
    ui::AttributedString s = ui::AttributedString::withAttachment(
        {ui::Image::fromColor(ui::Color::white(), {14, 14}), ui::Rect(0, 0, 14, 196.0 / 17)});
    EXPECT_NEAR(ui::boundingSize(s, 0).width, 14, 1.0);
    // There is no image here, so the height can come from the bounds alone.
    ui::AttributedString tall = ui::AttributedString::withAttachment({nullptr, ui::Rect(0, 0, 20, 60)});
    EXPECT_GE(ui::boundingSize(tall, 0).height, 60);
}

}  // namespace
