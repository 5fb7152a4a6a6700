/*
 * Draws rectangles, ellipses, lines, shadows, images and text on a cairo context, in its current
 * user space. Shape methods skip empty or clear input, build a path, let setSource() install a
 * colour or tiled image, and put the context's state back afterwards. Images pass through
 * placement() or the nine-part split and end in paintImagePart(), which blurred shadows use too.
 * Transforms and clips last until the matching restore(), and layers close in the reverse order of
 * opening because their alphas sit on a stack.
 */
#include "ui/graphics/Painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/graphics/Image.h"
#include "ui/text/TextLayout.h"

namespace ui {

namespace {

void roundedRectPath(cairo_t* cr, const Rect& r, double radius) {
    // Limits the radius to half the shorter side, so 50 on a 100x20 rect becomes 10 and gives a
    // pill shape. The sides must not be negative, because std::clamp needs its lower bound below
    // the upper one.
    radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    constexpr double kQuarter = M_PI / 2;
    // Starts a fresh sub-path, so that no line is drawn from an earlier current point to the first
    // arc. The arcs run from the top right corner round to the top left; cairo joins them with
    // straight edges, and closing adds the top one.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -kQuarter, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, kQuarter);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, kQuarter, 2 * kQuarter);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, 2 * kQuarter, 3 * kQuarter);
    cairo_close_path(cr);
}

// Paints the part `src` (in image points) of `image` into `dest`. The part is cut out as
// its own surface so that filtering at its edges never reaches the pixels beside it.
void paintImagePart(cairo_t* cr, const Image& image, const Rect& src, const Rect& dest) {
    if (src.isEmpty() || dest.isEmpty()) return;
    double s = image.scale();
    // Both edges are rounded and then subtracted, instead of rounding the width, so adjoining
    // parts share one pixel boundary with no gap or overlap. A cut at 3.3 points on a 2x image
    // falls at pixel 7 for both neighbours.
    double px = std::round(src.x() * s), py = std::round(src.y() * s);
    double pw = std::round(src.maxX() * s) - px, ph = std::round(src.maxY() * s) - py;
    if (pw <= 0 || ph <= 0) return;
    bool whole = px == 0 && py == 0 && pw == image.pixelWidth() && ph == image.pixelHeight();
    // Taking a reference for the whole image lets the single destroy at the end balance either
    // branch.
    cairo_surface_t* surface = whole ? cairo_surface_reference(image.surface())
                                     : cairo_surface_create_for_rectangle(image.surface(), px, py, pw, ph);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    // Pattern space (the part's pixels) from user space (points of `dest`).
    cairo_matrix_t m;
    // The translation acts first, then the scale. With 60 pixels going into 30 points that start
    // at x = 10, user x = 25 maps to (25 - 10) * 2 = pixel 30.
    cairo_matrix_init_scale(&m, pw / dest.width(), ph / dest.height());
    cairo_matrix_translate(&m, -dest.x(), -dest.y());
    cairo_pattern_set_matrix(pattern, &m);
    // Repeats the border pixels for samples just outside the part, so a scaled image does not fade
    // out at its edges. It would also fill everything around `dest`, hence the clip below.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_save(cr);
    cairo_rectangle(cr, dest.x(), dest.y(), dest.width(), dest.height());
    cairo_clip(cr);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
}

// Where an image of `size` goes in `dest` for a content mode.
Rect placement(Size size, const Rect& dest, ContentMode mode) {
    // The sides of `size` must be above zero, as the aspect modes divide by them; drawImage()
    // checks this first.
    double w = size.width, h = size.height;
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw:
            return dest;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            double sx = dest.width() / w, sy = dest.height() / h;
            // The smaller factor fits the whole image in, the larger one covers `dest`. A 40x20
            // image in 100x100 has factors 2.5 and 5: fit gives 100x50 with bars above and below,
            // fill gives 200x100 with 50 cut off at each side.
            double k = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            return {dest.midX() - w * k / 2, dest.midY() - h * k / 2, w * k, h * k};
        }
        default:
            break;
    }
    // Unscaled modes start centred, then each axis is moved on its own, so a corner mode changes
    // both and an edge mode just one.
    double x = dest.midX() - w / 2, y = dest.midY() - h / 2;
    if (mode == ContentMode::Left || mode == ContentMode::TopLeft || mode == ContentMode::BottomLeft) x = dest.minX();
    if (mode == ContentMode::Right || mode == ContentMode::TopRight || mode == ContentMode::BottomRight)
        x = dest.maxX() - w;
    if (mode == ContentMode::Top || mode == ContentMode::TopLeft || mode == ContentMode::TopRight) y = dest.minY();
    if (mode == ContentMode::Bottom || mode == ContentMode::BottomLeft || mode == ContentMode::BottomRight)
        y = dest.maxY() - h;
    return {x, y, w, h};
}

// Draws a stretchable image in nine parts: corners keep their size, edges stretch along
// one axis and the middle along both.
void paintNineParts(cairo_t* cr, const Image& image, const Rect& dest) {
    Size size = image.size();
    EdgeInsets caps = image.capInsets();
    // When `dest` is too small for both caps, the left and top ones take their space first: caps
    // of 10 and 10 in a width of 15 get 10 and 5. The source cuts stay the same, so the right part
    // is squeezed.
    double left = std::min(caps.left, dest.width()), right = std::min(caps.right, dest.width() - left);
    double top = std::min(caps.top, dest.height()), bottom = std::min(caps.bottom, dest.height() - top);
    double srcXs[] = {0, caps.left, size.width - caps.right, size.width};
    double srcYs[] = {0, caps.top, size.height - caps.bottom, size.height};
    double dstXs[] = {dest.minX(), dest.minX() + left, dest.maxX() - right, dest.maxX()};
    double dstYs[] = {dest.minY(), dest.minY() + top, dest.maxY() - bottom, dest.maxY()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            Rect src(srcXs[col], srcYs[row], srcXs[col + 1] - srcXs[col], srcYs[row + 1] - srcYs[row]);
            Rect dst(dstXs[col], dstYs[row], dstXs[col + 1] - dstXs[col], dstYs[row + 1] - dstYs[row]);
            // Zero caps or a middle with no room give empty rects, which paintImagePart() skips.
            paintImagePart(cr, image, src, dst);
        }
    }
}

}  // namespace

// Keeps the pointer without taking a cairo reference, so the context must stay alive for as long
// as the painter draws.
Painter::Painter(cairo_t* cr) : cr_(cr) {}

void Painter::save() { cairo_save(cr_); }
void Painter::restore() { cairo_restore(cr_); }
void Painter::translate(double x, double y) { cairo_translate(cr_, x, y); }

void Painter::concat(const AffineTransform& t) {
    cairo_matrix_t m;
    // The six fields are already in cairo's order. cairo_transform applies `t` to coordinates
    // before the transform in force, so later drawing happens inside the new space.
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

void Painter::clip(const Rect& rect, double cornerRadius) {
    // Drops any leftover path, which would otherwise become part of the clip. Clips intersect, so
    // the region can only shrink until restore().
    cairo_new_path(cr_);
    roundedRectPath(cr_, rect, cornerRadius);
    cairo_clip(cr_);
}

void Painter::beginLayer(double alpha) {
    layerAlphas_.push_back(std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0));
    // Drawing now goes to an off-screen group, so the alpha applies to the finished result: two
    // overlapping opaque shapes at 0.5 do not show through each other. The group also saves the
    // state, so save() and restore() must balance inside the layer.
    cairo_push_group(cr_);
}

void Painter::endLayer() {
    if (layerAlphas_.empty()) return;  // unbalanced: nothing to end
    // Popping brings back the state from before beginLayer() and makes the group the current
    // source, so the paint below lands on whatever was the target before.
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, layerAlphas_.back());
    layerAlphas_.pop_back();
}

void Painter::setSource(const Color& color) {
    // A pattern image without pixels cannot be tiled, so the plain components are used instead.
    if (color.pattern && color.pattern->pixelWidth() > 0 && color.pattern->pixelHeight() > 0) {
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(color.pattern->surface());
        cairo_matrix_t m;
        // Maps points to image pixels, so a 60-pixel tile at 2x repeats every 30 points. Tiling
        // starts at the user-space origin, not at the corner of the shape being filled.
        cairo_matrix_init_scale(&m, color.pattern->scale(), color.pattern->scale());
        cairo_pattern_set_matrix(pattern, &m);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_set_source(cr_, pattern);
        // The context holds its own reference to the pattern, so this one can be dropped at once.
        cairo_pattern_destroy(pattern);
        return;
    }
    cairo_set_source_rgba(cr_, color.red, color.green, color.blue, color.alpha);
}

void Painter::fillRect(const Rect& rect, const Color& color, double cornerRadius) {
    if (rect.isEmpty() || color.isClear()) return;
    cairo_save(cr_);
    cairo_new_path(cr_);
    roundedRectPath(cr_, rect, cornerRadius);
    setSource(color);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void Painter::fillEllipse(const Rect& rect, const Color& color) {
    if (rect.isEmpty() || color.isClear()) return;
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_translate(cr_, rect.midX(), rect.midY());
    // A unit circle is stretched to the rect: for 40x20 the factors are 20 and 10.
    cairo_scale(cr_, rect.width() / 2, rect.height() / 2);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    // The path survives the restore because it is not part of the saved state. Undoing the stretch
    // before setSource() keeps a pattern colour from being distorted along with the circle.
    cairo_restore(cr_);
    cairo_save(cr_);
    setSource(color);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void Painter::strokeRect(const Rect& rect, const Color& color, double lineWidth, double cornerRadius) {
    if (rect.isEmpty() || color.isClear() || !(lineWidth > 0)) return;
    // Half the line width, with the line limited to half the shorter side. At that limit the
    // strokes from both sides meet in the middle and fill the rect.
    double half = std::min(lineWidth, std::min(rect.width(), rect.height()) / 2) / 2;
    cairo_save(cr_);
    cairo_new_path(cr_);
    // Moves the path inwards so the border's outer edge falls on `rect` itself. With width 4 and
    // corner radius 10 the path is inset by 2 and has radius 8, which makes the outer radius 10
    // again.
    roundedRectPath(cr_, rect.insetBy(half, half), std::max(0.0, cornerRadius - half));
    cairo_set_line_width(cr_, 2 * half);
    setSource(color);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

void Painter::drawShadow(const Rect& rect, double cornerRadius, const Color& color, Size offset, double blurRadius) {
    if (rect.isEmpty() || color.isClear()) return;
    // The shadow also covers the area below the shape, so it has to be drawn before the shape.
    Rect moved = rect.offsetBy(offset.width, offset.height);
    if (!(blurRadius > 0)) {
        fillRect(moved, color, cornerRadius);
        return;
    }
    // The shape drawn into its own image, blurred and painted back, at about the device scale.
    double xx = 1, yx = 0;
    // Measures how long one horizontal user unit is on the device. Using the vector's length keeps
    // the result right under rotation, and the upper limit of 4 holds down the size of the
    // temporary image.
    cairo_user_to_device_distance(cr_, &xx, &yx);
    double scale = std::clamp(std::hypot(xx, yx), 1.0, 4.0);
    // Sigma is half the blur radius, and the padding leaves room for the three sigmas the blur
    // reaches: a radius of 10 gives sigma 5 and pad 15, so a 100x40 rect needs 130x70.
    double sigma = blurRadius / 2;
    double pad = std::ceil(3 * sigma);
    Size padded{rect.width() + 2 * pad, rect.height() + 2 * pad};
    auto shape = Image::render(padded, scale, [&](Painter& p) {
        // Drawn opaque on purpose: the colour's own alpha is applied once, when the group is
        // painted below.
        p.fillRect(Rect(pad, pad, rect.width(), rect.height()), color.withAlpha(1), cornerRadius);
    });
    // render() refuses sizes beyond its limits; the shadow is then left out and other drawing goes
    // on.
    if (!shape) return;
    auto blurred = shape->gaussianBlur(sigma);
    cairo_save(cr_);
    // paintImagePart() takes no alpha, so the image goes into a group that can be painted with
    // one.
    cairo_push_group(cr_);
    paintImagePart(cr_, *blurred, Rect({0, 0}, blurred->size()),
                   Rect(moved.x() - pad, moved.y() - pad, padded.width, padded.height));
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, std::clamp(color.alpha, 0.0, 1.0));
    cairo_restore(cr_);
}

void Painter::drawLine(Point from, Point to, const Color& color, double width) {
    if (color.isClear() || !(width > 0)) return;
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_move_to(cr_, from.x, from.y);
    cairo_line_to(cr_, to.x, to.y);
    cairo_set_line_width(cr_, width);
    // Butt caps end the line exactly at the two points. The width is spread evenly to both sides
    // of it.
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    setSource(color);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

void Painter::drawImage(const Image& image, const Rect& dest, ContentMode mode) {
    Size size = image.size();
    // Zero sides would cause a division by zero in placement().
    if (dest.isEmpty() || size.width <= 0 || size.height <= 0) return;
    // Caps matter only when the image fills the whole of `dest`; the other modes treat a
    // stretchable image like a plain one.
    if (image.isStretchable() && (mode == ContentMode::ScaleToFill || mode == ContentMode::Redraw)) {
        paintNineParts(cr_, image, dest);
        return;
    }
    Rect where = placement(size, dest, mode);
    // Aspect fill and the unscaled modes never draw outside the destination.
    cairo_save(cr_);
    cairo_rectangle(cr_, dest.x(), dest.y(), dest.width(), dest.height());
    cairo_clip(cr_);
    paintImagePart(cr_, image, Rect({0, 0}, size), where);
    cairo_restore(cr_);
}

void Painter::drawText(const AttributedString& text, const Rect& in, TextAlignment alignment, int numberOfLines,
                       LineBreakMode lineBreakMode, TextVerticalAlignment vertical, const Font& defaultFont,
                       const Color& defaultColor) {
    // A width is required, but a height of zero or less means no limit: the fitting step below is
    // then skipped.
    if (text.empty() || in.width() <= 0) return;
    auto layout = std::make_unique<TextLayout>(text, in.width(), numberOfLines, lineBreakMode, alignment, defaultFont,
                                               defaultColor);
    // The half point of slack keeps rounding in the measured height from costing a line.
    if (in.height() > 0 && layout->size().height > in.height() + 0.5) {
        // Keep only the lines that fit, truncating the last of them.
        int fitting = layout->linesFitting(in.height());
        // The number of lines is fixed when a layout is built, so a second one with the lower
        // count replaces the first.
        layout = std::make_unique<TextLayout>(text, in.width(), fitting, lineBreakMode, alignment, defaultFont,
                                              defaultColor);
    }
    double y = in.y();
    // Uses the height of the final layout: 18 points of text in a 40-point rect start 11 points
    // down.
    if (vertical == TextVerticalAlignment::Center) y += (in.height() - layout->size().height) / 2;
    layout->draw(cr_, {in.x(), y});
}

void Painter::drawText(std::string_view text, const Font& font, const Color& color, const Rect& in,
                       TextAlignment alignment, int numberOfLines, LineBreakMode lineBreakMode,
                       TextVerticalAlignment vertical) {
    // The plain text carries no styling of its own, so `font` and `color` are passed as the
    // defaults.
    drawText(AttributedString(text), in, alignment, numberOfLines, lineBreakMode, vertical, font, color);
}

}  // namespace ui
