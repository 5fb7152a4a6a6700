#pragma once

#include <string_view>
#include <vector>

#include "ui/text/AttributedString.h"
#include "ui/graphics/Color.h"
#include "ui/views/ContentMode.h"
#include "ui/text/Font.h"
#include "ui/graphics/Geometry.h"
#include "ui/text/TextAlignment.h"

typedef struct _cairo cairo_t;

namespace ui {

class Image;

// The drawing context every view draws into: a thin layer over a cairo context in
// points. It does not own the cairo context.
class Painter {
public:
    explicit Painter(cairo_t* cr);

    cairo_t* cairo() const { return cr_; }
    // A painter for a live window on the desktop: views whose own widgets show there
    // (web pages) leave their place clear instead of drawing a picture of themselves.
    bool isForLiveWindow() const { return forLiveWindow_; }
    void setForLiveWindow(bool on) { forLiveWindow_ = on; }
    void save();
    void restore();
    void translate(double x, double y);
    void concat(const AffineTransform& t);
    // Intersects the clip with the (rounded) rectangle.
    void clip(const Rect& rect, double cornerRadius = 0);
    // Draws until endLayer() into a group that is then composited with `alpha`.
    void beginLayer(double alpha);
    void endLayer();

    // Pattern colours tile their image from the current origin.
    void fillRect(const Rect& rect, const Color& color, double cornerRadius = 0);
    void fillEllipse(const Rect& rect, const Color& color);
    // A border of `lineWidth` inside the edge of the (rounded) rectangle.
    void strokeRect(const Rect& rect, const Color& color, double lineWidth, double cornerRadius = 0);
    // A soft shadow of the (rounded) rectangle moved by `offset`, blurred by `blurRadius`.
    void drawShadow(const Rect& rect, double cornerRadius, const Color& color, Size offset, double blurRadius);
    void drawLine(Point from, Point to, const Color& color, double width);
    // Stretchable images keep their caps when ScaleToFill stretches them.
    void drawImage(const Image& image, const Rect& dest, ContentMode mode = ContentMode::ScaleToFill);

    // Lays the text out in `in` (wrapped at its width, at most `numberOfLines` lines, 0 for
    // all, and only the lines that fit its height, truncating the last kept line as
    // `lineBreakMode` says) and draws it. Runs without a font or colour use `defaultFont`
    // and `defaultColor`; a paragraph style in the text overrides `alignment` and `lineBreakMode`.
    void drawText(const AttributedString& text, const Rect& in, TextAlignment alignment, int numberOfLines,
                  LineBreakMode lineBreakMode, TextVerticalAlignment vertical = TextVerticalAlignment::Top,
                  const Font& defaultFont = Font::system(17), const Color& defaultColor = Color::black());
    void drawText(std::string_view text, const Font& font, const Color& color, const Rect& in,
                  TextAlignment alignment = TextAlignment::Natural, int numberOfLines = 1,
                  LineBreakMode lineBreakMode = LineBreakMode::TruncatingTail,
                  TextVerticalAlignment vertical = TextVerticalAlignment::Top);

private:
    void setSource(const Color& color);
    cairo_t* cr_;
    bool forLiveWindow_ = false;
    std::vector<double> layerAlphas_;  // one per open beginLayer
};

}  // namespace ui
