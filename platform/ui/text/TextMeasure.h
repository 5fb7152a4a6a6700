#pragma once

#include <string_view>

#include "ui/text/AttributedString.h"
#include "ui/text/Font.h"
#include "ui/graphics/Geometry.h"

// Text measurement with pango at 72 DPI, so that a font's point size is points of the view tree.
// Sizes are rounded up to whole points, as the platform's bounding rectangles are used.
namespace ui {

// The size `text` takes when wrapped at `maxWidth` (0 or less: no wrapping), keeping at most
// `numberOfLines` lines (0: all). Runs without a font use `defaultFont`.
Size boundingSize(const AttributedString& text, double maxWidth, int numberOfLines = 0,
                  const Font& defaultFont = Font::system(17));
Size boundingSize(std::string_view text, const Font& font, double maxWidth, int numberOfLines = 0);
// The number of lines `text` takes wrapped at `maxWidth`.
int lineCount(const AttributedString& text, double maxWidth, const Font& defaultFont = Font::system(17));

}  // namespace ui
