/*
 * Measures text by building a temporary TextLayout for each call and reading its size or line
 * count, so no layout is kept between calls.
 */
#include "ui/text/TextMeasure.h"

#include <cmath>

#include "ui/text/TextLayout.h"

namespace ui {

namespace {

// The small tolerance keeps floating-point noise from adding a point: 20.0000001 stays 20, while
// 20.1 becomes 21.
Size roundedUp(Size s) { return {std::ceil(s.width - 1e-6), std::ceil(s.height - 1e-6)}; }

}  // namespace

Size boundingSize(const AttributedString& text, double maxWidth, int numberOfLines, const Font& defaultFont) {
    TextLayout layout(text, maxWidth, numberOfLines, LineBreakMode::WordWrap, TextAlignment::Natural, defaultFont,
                      Color::black());
    return roundedUp(layout.size());
}

Size boundingSize(std::string_view text, const Font& font, double maxWidth, int numberOfLines) {
    return boundingSize(AttributedString(text), maxWidth, numberOfLines, font);
}

int lineCount(const AttributedString& text, double maxWidth, const Font& defaultFont) {
    TextLayout layout(text, maxWidth, 0, LineBreakMode::WordWrap, TextAlignment::Natural, defaultFont, Color::black());
    return layout.lineCount();
}

}  // namespace ui
