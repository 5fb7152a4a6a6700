#pragma once

#include <optional>
#include <string>

#include "ui/text/AttributedString.h"
#include "ui/text/Font.h"
#include "ui/text/TextAlignment.h"
#include "ui/views/View.h"

namespace ui {

// Read-only text: one line by default, vertically centred, truncated at the tail.
class Label : public View {
public:
    explicit Label(Rect frame = {});
    static std::shared_ptr<Label> create(Rect frame = {}) { return std::make_shared<Label>(frame); }
    std::string className() const override { return "Label"; }

    std::string text() const { return text_.string(); }
    void setText(std::string_view text);
    const AttributedString& attributedText() const { return text_; }
    void setAttributedText(const AttributedString& text);

    const Font& font() const { return font_; }
    // Re-fonts the whole text, attributed text included; colour runs stay.
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    // Re-colours the whole text, attributed text included.
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
    // 0 means as many lines as the text needs.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines) { numberOfLines_ = lines < 0 ? 0 : lines; }
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode) { lineBreakMode_ = mode; }
    const std::optional<Color>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color) { shadowColor_ = std::move(color); }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset) { shadowOffset_ = offset; }

    // The measured text; a one-line label never wraps, others wrap at `size.width`.
    Size sizeThatFits(Size size) const override;
    // The one-line size, or for a multi-line label the size wrapped at its current width.
    Size intrinsicContentSize() const override;

    void drawContent(Painter& painter) override;

protected:
    std::string describeDetails() const override;

private:
    AttributedString text_;
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncatingTail;
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -1};
};

// Quotes `text` for a describe() line, cut after 40 code points.
std::string quoteForDescription(const std::string& text);

}  // namespace ui
