/*
 * Builds the coloured chat lines by joining a gold run and a white run, each with its own colour
 * and font.
 */
#include "QVSite/Host/HostMessageFormatter.h"

#include "QVSite/Chrome/ColorExtensions.h"
#include "ui/graphics/Image.h"

namespace QVSite {

namespace {

ui::AttributedString goldRun(const std::string& text) {
    ui::TextAttributes style;
    style.foregroundColor = initWithHex(0xE1AF4A);
    style.font = ui::Font::system(HostMessageFormatter::fontSize);
    return ui::AttributedString(text, style);
}

// The event string brings its own separator, as in ": " before a chat text, because nothing is
// added between the two runs.
ui::AttributedString lineOf(const std::string& name, const std::string& event) {
    ui::AttributedString line = goldRun(name);

    ui::TextAttributes eventStyle;
    eventStyle.foregroundColor = ui::Color::white();
    eventStyle.font = ui::Font::system(HostMessageFormatter::fontSize);
    line.append(ui::AttributedString(event, eventStyle));
    return line;
}

}  // namespace

ui::AttributedString HostMessageFormatter::makeChatLine(const std::string& name, const std::string& text) {
    return lineOf(name, ": " + text);
}

ui::AttributedString HostMessageFormatter::makeLikeLine(const std::string& name, const std::string& imageName) {
    auto line = lineOf(name, ": 我点了赞 ");
    ui::TextAttachment heart;
    heart.image = ui::Image::named(imageName);
    // The height of 196.0 / 17 is about 11.53 points, beside a width of 14.
    heart.bounds = {0, 0, likeImageWidth, likeImageHeight};
    line.append(ui::AttributedString::withAttachment(heart));
    return line;
}

ui::AttributedString HostMessageFormatter::makeKickedLine(const std::string& name) {
    return lineOf(name, ": 被踢出了房间");
}

// Skips lineOf, so a notice has neither a sender nor a white part.
ui::AttributedString HostMessageFormatter::makeNoticeLine(const std::string& text) { return goldRun(text); }

}  // namespace QVSite
