/*
 * Turns names and texts into coloured, styled lines for the chat list. The line builders all end
 * in run, which gives a piece of text its colour and font; lines with two looks are made by
 * appending a second run. The functions keep no state, so they can be called in any order.
 */
#include "QVSite/Audience/AudienceMessageFormatter.h"

#include "QVSite/Chrome/ColorExtensions.h"
#include "ui/text/Font.h"
#include "ui/graphics/Image.h"

namespace QVSite {

namespace {

constexpr std::int64_t kNameGrey = 0x999999;
constexpr std::int64_t kTextBlack = 0x151515;
constexpr std::int64_t kNoticeBlue = 0x3290FE;
constexpr std::int64_t kPraiseGold = 0xE1AF4A;
constexpr std::int64_t kWhite = 0xFFFFFF;

// Asked for on every line, as the font may come and go with the fonts installed.
ui::Font pingFang() { return ui::Font::named("PingFangSC-Regular", 12).value_or(ui::Font::system(12)); }

// Colour and font are both set on each run, so an appended piece does not depend on the look of
// the piece before it.
ui::AttributedString run(const std::string& text, std::int64_t colour, const ui::Font& font) {
    ui::TextAttributes attributes;
    attributes.foregroundColor = initWithHex(colour);
    attributes.font = font;
    return ui::AttributedString(text, attributes);
}

}  // namespace

ui::AttributedString AudienceMessageFormatter::normalLine(const std::string& name, const std::string& text) {
    auto line = run(name, kNameGrey, pingFang());
    // The colon belongs to the dark run: for "Ann" and "hi", "Ann" is grey and ": hi" near black.
    line.append(run(": " + text, kTextBlack, pingFang()));
    return line;
}

ui::AttributedString AudienceMessageFormatter::praiseLine(const std::string& name, const std::string& imageName) {
    auto line = run(name, kPraiseGold, ui::Font::system(17));
    line.append(run(": 我点了赞 ", kWhite, ui::Font::system(17)));
    ui::TextAttachment heart;
    heart.image = ui::Image::named(imageName);
    // The height is about 11.53 points; written as 196 / 17 it would be an integer division and
    // give 11.
    heart.bounds = ui::Rect(0, 0, 14, 196.0 / 17);
    line.append(ui::AttributedString::withAttachment(heart));
    return line;
}

ui::AttributedString AudienceMessageFormatter::textLine(const std::string& text, std::int64_t colour) {
    return run(text, colour, pingFang());
}

ui::AttributedString AudienceMessageFormatter::ownLine(const std::string& text) { return textLine(text, kTextBlack); }

ui::AttributedString AudienceMessageFormatter::systemLine(const std::string& text) {
    return textLine(text, kNoticeBlue);
}

ui::AttributedString AudienceMessageFormatter::noticeLine(const std::string& name, const std::string& prefix,
                                                          const std::string& suffix) {
    // The parts are joined without spaces, so a prefix or suffix must bring its own. For "Ann" the
    // welcome line reads "欢迎Ann进入了直播间", and an empty name leaves just prefix and suffix.
    return run(prefix + name + suffix, kNoticeBlue, pingFang());
}

ui::AttributedString AudienceMessageFormatter::welcomeLine(const std::string& name) {
    return noticeLine(name, "欢迎", "进入了直播间");
}

ui::AttributedString AudienceMessageFormatter::kickedLine(const std::string& name) {
    return noticeLine(name, "用户", "被踢出了房间");
}

}  // namespace QVSite
