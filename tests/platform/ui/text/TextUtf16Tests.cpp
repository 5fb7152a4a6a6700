/*
 * Checks the conversions between UTF-8 and UTF-16 and between offsets in the two encodings.
 * Malformed input never fails: it turns into replacement characters, so lengths and offsets stay
 * defined for any bytes.
 */
#include <gtest/gtest.h>

#include "ui/text/TextUtf16.h"

namespace {

TEST(TextUtf16Test, LengthsCountUtf16Units) {
    struct Case {
        std::string text;
        std::size_t units;
    } cases[] = {
        {"", 0}, {"abc", 3}, {"中文", 2}, {"a😀b", 4}, {"é", 1}, {"\xff", 1}, {"\xe4\xb8", 2},
    };
    for (const auto& c : cases) {
        // Counting and converting must agree, also for broken input: the cut-off sequence E4 B8
        // counts as two units, one for each byte.
        EXPECT_EQ(ui::utf16Length(c.text), c.units) << c.text;
        EXPECT_EQ(ui::toUtf16(c.text).size(), c.units) << c.text;
    }
}

TEST(TextUtf16Test, RoundTripsAndReplacesMalformedInput) {
    EXPECT_EQ(ui::toUtf8(ui::toUtf16("a😀中é")), "a😀中é");
    EXPECT_EQ(ui::toUtf16("😀"), std::u16string(u"\xD83D\xDE00"));
    EXPECT_EQ(ui::toUtf8(u"x\xD83Dy"), "x\xEF\xBF\xBDy");                           // lone high surrogate
    EXPECT_EQ(ui::toUtf8(u"\xDE00"), "\xEF\xBF\xBD");                               // lone low surrogate
    // Each rejected byte gives its own U+FFFD, so two bytes become two units here and three below.
    EXPECT_EQ(ui::toUtf16("\xC0\xAF"), std::u16string(u"\xFFFD\xFFFD"));            // overlong '/'
    EXPECT_EQ(ui::toUtf16("\xED\xA0\x80"), std::u16string(u"\xFFFD\xFFFD\xFFFD"));  // encoded surrogate
}

TEST(TextUtf16Test, OffsetsConvertBothWays) {
    const std::string text = "a😀b中";  // bytes: a=0, 😀=1..4, b=5, 中=6..8; units: a, pair, b, 中
    struct Case {
        std::size_t units, bytes;
    } toBytes[] = {{0, 0}, {1, 1}, {2, 1}, {3, 5}, {4, 6}, {5, 9}, {99, 9}};
    for (const auto& c : toBytes) EXPECT_EQ(ui::utf8OffsetOfUtf16(text, c.units), c.bytes) << c.units;
    Case toUnits[] = {{0, 0}, {1, 1}, {1, 3}, {3, 5}, {4, 6}, {4, 7}, {5, 9}, {5, 99}};
    for (const auto& c : toUnits) EXPECT_EQ(ui::utf16OffsetOfUtf8(text, c.bytes), c.units) << c.bytes;
}

}  // namespace
