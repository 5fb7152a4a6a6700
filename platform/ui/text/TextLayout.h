#pragma once

#include <pango/pangocairo.h>

#include "ui/text/AttributedString.h"
#include "ui/graphics/Color.h"
#include "ui/text/Font.h"
#include "ui/graphics/Geometry.h"
#include "ui/text/TextAlignment.h"

namespace ui {

// One block of attributed text laid out by pango at 72 DPI: shared by text measurement
// and the painter so that what is measured is what is drawn.
class TextLayout {
public:
    // `width` <= 0 lays out without wrapping; `numberOfLines` 0 keeps every line.
    TextLayout(const AttributedString& text, double width, int numberOfLines, LineBreakMode lineBreakMode,
               TextAlignment alignment, const Font& defaultFont, const Color& defaultColor);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // The extent of the kept lines in points (not rounded).
    Size size() const;
    // Every line pango made, before the line limit.
    int lineCount() const;
    // How many of the kept lines fit in `height` points (at least one when there is text).
    int linesFitting(double height) const;
    // Draws the kept lines with their top-left corner at `origin`.
    void draw(cairo_t* cr, Point origin) const;

    // The process's font map (fontconfig, 72 DPI) and a fresh context on it.
    static PangoFontMap* fontMap();
    static PangoContext* newContext();
    // Makes the font map and lays out a line of common text on a thread of its own, so that
    // reading the font configuration and opening the fonts is done while the program prepares
    // other things, not when the first label is measured. The first use of the font map waits
    // for it to end; until then nothing else touches fonts.
    static void prepareInBackground();

private:
    static PangoContext* contextOn(PangoFontMap* map);

    PangoContext* context_ = nullptr;
    PangoLayout* layout_ = nullptr;
    int keptLines_ = 0;  // 0: all
    bool empty_ = true;
};

}  // namespace ui
