#include "QVSite/Live/LiveMessage.h"

#include "ui/text/Font.h"
#include "ui/text/TextMeasure.h"

namespace QVSite {

namespace {

// Runs without a font of their own are measured in the platform's default for
// attributed text.
ui::Font defaultTextFont() {
    static const ui::Font font = ui::Font::named("Helvetica", 12).value_or(ui::Font::system(12));
    return font;
}

ui::Rect measure(const ui::AttributedString& text, double screenWidth) {
    double width = LiveMessage::maximumTextWidth(screenWidth);
    ui::Size size = width > 0 ? ui::boundingSize(text, width, 0, defaultTextFont()) : ui::Size{};
    return ui::Rect({0, 0}, size);
}

}  // namespace

LiveMessage::LiveMessage(ui::AttributedString text, std::string avatarUrl, LiveMessageType type, double screenWidth)
    : text(std::move(text)), avatarUrl(std::move(avatarUrl)), type(type) {
    labelFrame = measure(this->text, screenWidth);
    backImageSize = {labelFrame.width() + 12 + 23, labelFrame.height() + 13 + 13};
}

}  // namespace QVSite
