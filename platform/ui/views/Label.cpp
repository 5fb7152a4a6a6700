/*
 * Draws a run of attributed text with an optional shadow and measures it for layout. Drawing and
 * measuring both work from the one attributed string, so whole-text font and colour changes are
 * written into its runs as well as kept as defaults. A change of text or font asks the superview
 * for a new layout pass, while a change of colour does not, as it leaves the size alone.
 */
#include "ui/views/Label.h"

#include <limits>

#include "ui/graphics/Painter.h"
#include "ui/text/TextMeasure.h"

namespace ui {

namespace {

// New text or a new font changes the natural size: the superview's next layout
// pass sizes the label again, by its constraints or by its own layout (a progress
// panel hides an empty label and fits a new text).
void invalidateIntrinsicContentSize(Label& label) {
    if (auto superview = label.superview()) superview->setNeedsLayout();
}

}  // namespace

Label::Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::string_view text) {
    text_ = AttributedString(text);
    invalidateIntrinsicContentSize(*this);
}

void Label::setAttributedText(const AttributedString& text) {
    text_ = text;
    invalidateIntrinsicContentSize(*this);
}

void Label::setFont(const Font& font) {
    font_ = font;
    // The range covers the text present now; the stored font still serves as the default passed to
    // measuring and drawing.
    text_.addFont(font, {0, text_.length()});
    invalidateIntrinsicContentSize(*this);
}

void Label::setTextColor(const Color& color) {
    textColor_ = color;
    text_.addForegroundColor(color, {0, text_.length()});
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {0, 0};
    // A width of zero, or one so large that it stands for "unlimited", does not wrap. With
    // numberOfLines_ 0, a width of 200 wraps at 200, but 0 measures the lines unwrapped.
    bool wraps = numberOfLines_ != 1 && size.width > 0 && size.width < std::numeric_limits<double>::max() / 2;
    return boundingSize(text_, wraps ? size.width : 0, numberOfLines_, font_);
}

Size Label::intrinsicContentSize() const {
    double width = numberOfLines_ != 1 ? bounds().width() : 0;
    return sizeThatFits({width, std::numeric_limits<double>::max()});
}

void Label::drawContent(Painter& painter) {
    if (text_.empty()) return;
    if (shadowColor_ && !shadowColor_->isClear()) {
        // Recolours a copy, so the label's own colour runs survive; drawn first, the shadow lies
        // beneath the text.
        AttributedString shadow = text_;
        shadow.addForegroundColor(*shadowColor_, {0, shadow.length()});
        painter.drawText(shadow, bounds().offsetBy(shadowOffset_.width, shadowOffset_.height), alignment_,
                         numberOfLines_, lineBreakMode_, TextVerticalAlignment::Center, font_, *shadowColor_);
    }
    painter.drawText(text_, bounds(), alignment_, numberOfLines_, lineBreakMode_, TextVerticalAlignment::Center, font_,
                     textColor_);
}

std::string Label::describeDetails() const { return "text=" + quoteForDescription(text()); }

std::string quoteForDescription(const std::string& text) {
    std::string out = "\"";
    std::size_t codePoints = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // UTF-8 continuation bytes (10xxxxxx) are not counted, so a two-byte letter counts once
        // and the cut falls before the 41st code point, not inside one.
        if ((c & 0xC0) != 0x80 && ++codePoints > 40) {
            out += "...";
            break;
        }
        if (c == '\n') {
            out += "\\n";
        } else if (c == '"') {
            out += "\\\"";
        } else {
            out += text[i];
        }
    }
    return out + "\"";
}

}  // namespace ui
