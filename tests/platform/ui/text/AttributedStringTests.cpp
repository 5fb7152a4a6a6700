/*
 * Checks attributed strings by writing attributes over ranges and reading them back by index. Text
 * goes in and comes out as UTF-8, but each index, length and range here counts UTF-16 units, so an
 * emoji takes two places. Attributes are stored as runs over those units, and the tests pin down
 * how adding, replacing, appending and cutting text split, merge or carry the runs. Every test
 * builds its own strings, so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include "ui/text/AttributedString.h"
#include "ui/graphics/Image.h"
#include "ui/text/TextUtf16.h"

namespace {

using ui::AttributedString;
using ui::Color;
using ui::TextRange;

const Color kRed(1, 0, 0, 1);
const Color kBlue(0, 0, 1, 1);

TEST(AttributedStringTest, RangesCountUtf16UnitsAcrossAnEmoji) {
    AttributedString s("a😀b中");
    ASSERT_EQ(s.length(), 5u);
    s.addForegroundColor(kRed, {1, 2});   // the emoji's surrogate pair
    s.addForegroundColor(kBlue, {4, 1});  // 中
    // Both halves of the pair, units 1 and 2, must report the same range {1, 2}. Index 5 equals
    // the length and is still a valid question: it gives no colour and the empty range {5, 0}.
    struct Case {
        std::size_t index;
        std::optional<Color> color;
        TextRange effective;
    } cases[] = {{0, std::nullopt, {0, 1}}, {1, kRed, {1, 2}},  {2, kRed, {1, 2}},
                 {3, std::nullopt, {3, 1}}, {4, kBlue, {4, 1}}, {5, std::nullopt, {5, 0}}};
    for (const auto& c : cases) {
        TextRange effective;
        EXPECT_EQ(s.attributesAt(c.index, &effective).foregroundColor, c.color) << c.index;
        EXPECT_EQ(effective, c.effective) << c.index;
    }
    EXPECT_EQ(s.string(), "a😀b中");
}

TEST(AttributedStringTest, AddKeepsOtherAttributesAndSetReplacesThem) {
    AttributedString s("hello");
    s.addFont(ui::Font::system(12), {0, 5});
    s.addForegroundColor(kRed, {1, 2});
    ui::TextAttributes at1 = s.attributesAt(1);
    EXPECT_EQ(at1.font, ui::Font::system(12));
    EXPECT_EQ(at1.foregroundColor, kRed);

    ui::TextAttributes only;
    only.backgroundColor = kBlue;
    // Covers units 2 and 3. Unit 2 had a font and red text and is left with the blue background
    // alone, while its neighbours 1 and 4 keep what they had.
    s.setAttributes(only, {2, 2});
    EXPECT_EQ(s.attributesAt(2), only);
    EXPECT_EQ(s.attributesAt(1).foregroundColor, kRed);
    EXPECT_EQ(s.attributesAt(4).font, ui::Font::system(12));
    // Neighbouring runs with equal attributes are one run.
    s.setAttributes(only, {0, 5});
    EXPECT_EQ(s.runs().size(), 1u);
}

TEST(AttributedStringTest, RangesBeyondTheEndAreClamped) {
    AttributedString s("abcd");
    // With four units, {3, 100} shrinks to unit 3 alone. The next range starts past the end and
    // must change nothing, which is why unit 3 is still expected to be red.
    s.addForegroundColor(kRed, {3, 100});
    s.addForegroundColor(kBlue, {10, 2});
    EXPECT_FALSE(s.attributesAt(2).foregroundColor);
    EXPECT_EQ(s.attributesAt(3).foregroundColor, kRed);
    EXPECT_EQ(s.substring({2, 50}).string(), "cd");
    EXPECT_EQ(s.substring({9, 1}).length(), 0u);
}

TEST(AttributedStringTest, ReplacedTextTakesTheAttributesAtThePlace) {
    struct Case {
        TextRange range;
        const char* with;
        const char* result;
        std::size_t probe;  // an index inside the new text
        std::optional<Color> color;
    } cases[] = {
        {{1, 2}, "XYZ", "aXYZd", 2, kRed},        // replacing: the first replaced unit's
        {{4, 0}, "!", "abcd!", 4, kRed},          // inserting at the end: the unit before
        {{0, 0}, ">", ">abcd", 0, std::nullopt},  // inserting at the start: the first unit's
        {{1, 99}, "😀", "a😀", 2, kRed},
    };
    // Units 1 to 3 start out red. In the last case {1, 99} is cut to those three units, and probe
    // 2 is the second half of the emoji, so the colour has to cover the whole pair.
    for (const auto& c : cases) {
        AttributedString s("abcd");
        s.addForegroundColor(kRed, {1, 3});
        s.replaceCharacters(c.range, c.with);
        EXPECT_EQ(s.string(), c.result);
        EXPECT_EQ(s.attributesAt(c.probe).foregroundColor, c.color) << c.result;
        EXPECT_EQ(s.length(), ui::toUtf16(c.result).size());
    }
}

TEST(AttributedStringTest, AppendAndSubstringKeepRuns) {
    AttributedString name("主播", {.foregroundColor = kBlue});
    AttributedString line(": 你好");
    AttributedString whole = name;
    whole.append(line);
    EXPECT_EQ(whole.string(), "主播: 你好");
    EXPECT_EQ(whole.attributesAt(1).foregroundColor, kBlue);
    EXPECT_FALSE(whole.attributesAt(2).foregroundColor);
    // Units 1 and 2 are the blue 播 and the plain colon, so the cut crosses a run boundary and must
    // keep it.
    EXPECT_EQ(whole.substring({1, 2}).runs().size(), 2u);
    EXPECT_EQ(whole.substring({0, 2}), name);
}

TEST(AttributedStringTest, AnAttachmentIsOneUnitHoldingItsImage) {
    auto heart = ui::Image::fromColor(kRed, {14, 14});
    AttributedString s("赞");
    s.append(AttributedString::withAttachment({heart, ui::Rect(0, 0, 14, 196.0 / 17)}));
    ASSERT_EQ(s.length(), 2u);
    EXPECT_EQ(s.utf16()[1], AttributedString::kAttachmentCharacter);
    auto attachment = s.attributesAt(1).attachment;
    ASSERT_TRUE(attachment);
    EXPECT_EQ(attachment->image, heart);
    EXPECT_EQ(attachment->bounds.width(), 14);
    EXPECT_FALSE(s.attributesAt(0).attachment);
}

}  // namespace
