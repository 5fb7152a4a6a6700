/*
 * Turns attributed text into a Pango layout that serves both measuring and drawing. The
 * constructor converts the UTF-16 text and its run ranges to UTF-8 and byte offsets, then sets
 * attributes, wrapping and ellipsis. The size and linesFitting methods walk the resulting lines
 * and apply the line limit themselves, since Pango may have made more, and draw clips to that
 * size. The process shares one font map behind a mutex; a preparer thread may build it, and
 * fontMap joins that thread before handing the map out.
 */
#include "ui/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "ui/graphics/Image.h"
#include "ui/text/TextUtf16.h"

namespace ui {

namespace {

// A point is 1/72 inch, so at this resolution a 17 point font is 17 layout units in size.
constexpr double kDpi = 72.0;

// Out-of-range components are clamped first, so the product fits 16 bits: 0.5 becomes 32768 and
// 1.2 becomes 65535.
guint16 channel16(double v) { return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0)); }

// The range is in UTF-8 bytes with the end excluded. The list takes ownership of the attribute, so
// callers must not free it.
void insertRange(PangoAttrList* list, PangoAttribute* attr, guint start, guint end) {
    attr->start_index = start;
    attr->end_index = end;
    pango_attr_list_insert(list, attr);
}

void insertColor(PangoAttrList* list, const Color& c, bool background, guint start, guint end) {
    if (background) {
        // A clear background adds no attribute at all. The minimum of 1 below is for tiny positive
        // alphas that would round to 0.
        if (c.alpha <= 0) return;
        insertRange(list, pango_attr_background_new(channel16(c.red), channel16(c.green), channel16(c.blue)), start,
                    end);
        insertRange(list, pango_attr_background_alpha_new(std::max<guint16>(1, channel16(c.alpha))), start, end);
    } else {
        insertRange(list, pango_attr_foreground_new(channel16(c.red), channel16(c.green), channel16(c.blue)), start,
                    end);
        // Pango treats alpha 0 as "unset", so a clear colour becomes the faintest one.
        insertRange(list, pango_attr_foreground_alpha_new(std::max<guint16>(1, channel16(c.alpha))), start, end);
    }
}

// Draws an attachment's image where pango placed its box; the current point is the
// box's baseline origin.
void drawShape(cairo_t* cr, PangoAttrShape* attr, gboolean doPath, gpointer) {
    // An image has no outline to add when only a path is wanted. Without image data the box still
    // takes its space in the line, but nothing is painted.
    if (doPath || !attr->data) return;
    const auto* image = static_cast<const Image*>(attr->data);
    double x = 0, y = 0;
    cairo_get_current_point(cr, &x, &y);
    double w = attr->logical_rect.width / double(PANGO_SCALE);
    double h = attr->logical_rect.height / double(PANGO_SCALE);
    if (w <= 0 || h <= 0 || image->pixelWidth() == 0 || image->pixelHeight() == 0) return;
    cairo_save(cr);
    // The rectangle's y is relative to the baseline and negative above it, so this moves the
    // origin to the box's top-left corner.
    cairo_translate(cr, x + attr->logical_rect.x / double(PANGO_SCALE), y + attr->logical_rect.y / double(PANGO_SCALE));
    // From here on units are image pixels: a 40 pixel wide image in a 20 point box is scaled by
    // 0.5.
    cairo_scale(cr, w / image->pixelWidth(), h / image->pixelHeight());
    cairo_set_source_surface(cr, image->surface(), 0, 0);
    // Repeating the edge pixels keeps the borders of a scaled image from blending with the
    // transparency outside it.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, image->pixelWidth(), image->pixelHeight());
    cairo_fill(cr);
    cairo_restore(cr);
}

PangoAlignment pangoAlignment(TextAlignment a) {
    switch (a) {
        case TextAlignment::Center:
            return PANGO_ALIGN_CENTER;
        case TextAlignment::Right:
            return PANGO_ALIGN_RIGHT;
        // Natural and Justified both start at the left; the constructor turns on justification
        // separately.
        default:
            return PANGO_ALIGN_LEFT;
    }
}

// The mutex guards map and preparer. The preparer writes prepared without the lock, so it may be
// read only after the join, which makes that write visible.
struct FontMapState {
    std::mutex mutex;
    PangoFontMap* map = nullptr;
    std::thread preparer;              // while it runs, only it touches fonts
    PangoFontMap* prepared = nullptr;  // the preparer's map, taken once it has ended
};

FontMapState& fontMapState() {
    static FontMapState state;
    return state;
}

PangoFontMap* newFontMap() {
    PangoFontMap* m = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    // The FreeType map is null when cairo lacks that backend; the platform's default map then
    // takes its place.
    if (!m) m = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), kDpi);
    return m;
}

}  // namespace

void TextLayout::prepareInBackground() {
    FontMapState& state = fontMapState();
    std::lock_guard lock(state.mutex);
    // Once a map exists or a preparer was started, a further call does nothing.
    if (state.map || state.preparer.joinable()) return;
    // Even making the map waits for the font configuration to load, so it is made there too.
    state.preparer = std::thread([&state] {
        // The thread calls newFontMap and contextOn directly. Going through newContext would reach
        // fontMap, which joins this very thread.
        PangoFontMap* map = newFontMap();
        state.prepared = map;
        // The fonts the interface's text falls back to, Latin and CJK, in its usual sizes.
        PangoContext* context = contextOn(map);
        PangoLayout* layout = pango_layout_new(context);
        PangoFontDescription* font = Font::system(15).newPangoDescription();
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_text(layout, "\xe7\xbd\x91\xe7\xab\x99 Site 0123", -1);
        int width = 0, height = 0;
        // Pango lays out lazily, so asking for the size is what makes it choose and load the
        // fonts. The numbers themselves are not used.
        pango_layout_get_pixel_size(layout, &width, &height);
        g_object_unref(layout);
        g_object_unref(context);
    });
}

PangoFontMap* TextLayout::fontMap() {
    FontMapState& state = fontMapState();
    std::lock_guard lock(state.mutex);
    // The lock is held during the join, so other callers wait here too. The preparer never takes
    // this mutex, so the wait cannot deadlock. After the join the thread is no longer joinable,
    // and later calls skip this branch.
    if (state.preparer.joinable()) {
        state.preparer.join();
        state.map = std::exchange(state.prepared, nullptr);
    }
    if (!state.map) state.map = newFontMap();
    return state.map;
}

PangoContext* TextLayout::newContext() { return contextOn(fontMap()); }

PangoContext* TextLayout::contextOn(PangoFontMap* map) {
    // The caller owns the returned context and must unref it.
    PangoContext* ctx = pango_font_map_create_context(map);
    pango_cairo_context_set_resolution(ctx, kDpi);
    // Unhinted metrics and unrounded positions keep sizes independent of the drawing scale.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(ctx, FALSE);
    // Without this renderer attachment boxes would take up space but their images would not be
    // drawn.
    pango_cairo_context_set_shape_renderer(ctx, drawShape, nullptr, nullptr);
    return ctx;
}

TextLayout::TextLayout(const AttributedString& text, double width, int numberOfLines, LineBreakMode lineBreakMode,
                       TextAlignment alignment, const Font& defaultFont, const Color& defaultColor)
    : context_(newContext()), layout_(pango_layout_new(context_)), keptLines_(std::max(0, numberOfLines)) {
    // Pango reports one line with a height even for empty text, so emptiness is remembered here
    // for the measuring methods to return zero.
    empty_ = text.empty();
    const std::u16string& units = text.utf16();
    std::string utf8 = toUtf8(units);
    pango_layout_set_text(layout_, utf8.c_str(), static_cast<int>(utf8.size()));

    PangoFontDescription* base = defaultFont.newPangoDescription();
    pango_layout_set_font_description(layout_, base);
    pango_font_description_free(base);

    // Byte offsets of every UTF-16 offset, computed in one pass.
    std::vector<guint> byteAt(units.size() + 1, static_cast<guint>(utf8.size()));
    {
        // These byte counts must match what toUtf8 writes, where a lone surrogate becomes the 3
        // bytes of U+FFFD. For "aé😀" the offsets are 0, 1, 3, 3 and, for the end, 7.
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < units.size(); ++i) {
            byteAt[i] = static_cast<guint>(bytes);
            char16_t u = units[i];
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                units[i + 1] <= 0xDFFF) {
                byteAt[i + 1] = static_cast<guint>(bytes);  // inside the pair: the pair's start
                bytes += 4;
                ++i;
            } else {
                bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
            }
        }
    }

    PangoAttrList* attrs = pango_attr_list_new();
    // The default colour goes in first and covers the whole text, so that run colours inserted
    // later win over it.
    insertColor(attrs, defaultColor, false, 0, static_cast<guint>(utf8.size()));
    std::optional<ParagraphStyle> paragraph;
    for (const auto& run : text.runs()) {
        guint start = byteAt[run.range.location];
        guint end = byteAt[run.range.end()];
        const TextAttributes& a = run.attributes;
        // The first paragraph style found applies to the whole block. It is read before the
        // empty-range check, so a run without text can supply it.
        if (!paragraph && a.paragraphStyle) paragraph = a.paragraphStyle;
        if (start == end) continue;
        if (a.font) {
            PangoFontDescription* d = a.font->newPangoDescription();
            insertRange(attrs, pango_attr_font_desc_new(d), start, end);
            pango_font_description_free(d);
        }
        if (a.foregroundColor) insertColor(attrs, *a.foregroundColor, false, start, end);
        if (a.backgroundColor) insertColor(attrs, *a.backgroundColor, true, start, end);
        if (a.attachment) {
            // The box sits on the baseline; bounds.origin.y moves it up as the platform does.
            const Rect& b = a.attachment->bounds;
            // Pango's y grows downwards from the baseline: bounds with y -4 and height 20 give a
            // top of -16, so the box reaches 4 points below the baseline.
            PangoRectangle box{0, static_cast<int>(std::lround(-(b.y() + b.height()) * PANGO_SCALE)),
                               static_cast<int>(std::lround(b.width() * PANGO_SCALE)),
                               static_cast<int>(std::lround(b.height() * PANGO_SCALE))};
            for (std::size_t i = run.range.location; i < run.range.end(); ++i) {
                if (units[i] != AttributedString::kAttachmentCharacter) continue;
                // Each attachment character is 3 bytes long in UTF-8. No copy or destroy function
                // is passed, so the layout only borrows the image, which must outlive it.
                insertRange(attrs,
                            pango_attr_shape_new_with_data(&box, &box, const_cast<Image*>(a.attachment->image.get()),
                                                           nullptr, nullptr),
                            byteAt[i], byteAt[i] + 3);
            }
        }
    }
    pango_layout_set_attributes(layout_, attrs);
    // The layout holds its own reference to the list, so only the constructor's is dropped.
    pango_attr_list_unref(attrs);

    // A paragraph style in the text overrides the alignment and line break mode passed as
    // arguments.
    if (paragraph) {
        alignment = paragraph->alignment;
        lineBreakMode = paragraph->lineBreakMode;
        pango_layout_set_spacing(layout_, static_cast<int>(std::lround(paragraph->lineSpacing * PANGO_SCALE)));
    }
    pango_layout_set_alignment(layout_, pangoAlignment(alignment));
    pango_layout_set_justify(layout_, alignment == TextAlignment::Justified);

    // Otherwise Pango's width stays unset and lines break only at the text's own line breaks.
    // Rounding down keeps the layout from being wider than asked.
    if (width > 0 && std::isfinite(width)) {
        pango_layout_set_width(layout_, static_cast<int>(std::floor(width * PANGO_SCALE)));
        // Word wrapping still breaks inside a word that is too long for a line of its own.
        pango_layout_set_wrap(layout_,
                              lineBreakMode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    }
    PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
    if (lineBreakMode == LineBreakMode::TruncatingTail) ellipsize = PANGO_ELLIPSIZE_END;
    if (lineBreakMode == LineBreakMode::TruncatingHead) ellipsize = PANGO_ELLIPSIZE_START;
    if (lineBreakMode == LineBreakMode::TruncatingMiddle) ellipsize = PANGO_ELLIPSIZE_MIDDLE;
    // Ellipsis needs both a width and a line limit; without them the truncating modes leave the
    // text whole. Pango reads a negative height as a number of lines per paragraph, so text with
    // several paragraphs can still exceed keptLines_.
    if (ellipsize != PANGO_ELLIPSIZE_NONE && keptLines_ > 0 && width > 0 && std::isfinite(width)) {
        pango_layout_set_ellipsize(layout_, ellipsize);
        pango_layout_set_height(layout_, -keptLines_);
    }
}

TextLayout::~TextLayout() {
    g_object_unref(layout_);
    g_object_unref(context_);
}

int TextLayout::lineCount() const { return empty_ ? 0 : pango_layout_get_line_count(layout_); }

int TextLayout::linesFitting(double height) const {
    if (empty_) return 0;
    int lines = pango_layout_get_line_count(layout_);
    int kept = keptLines_ > 0 ? std::min(keptLines_, lines) : lines;
    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    int fitting = 0;
    for (int i = 0; i < kept; ++i) {
        int y0 = 0, y1 = 0;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        // The first line counts even when it is too tall, and half a point of overshoot is
        // tolerated. With line bottoms at 20, 40 and 60, a height of 39.6 fits two lines.
        if (i > 0 && y1 / double(PANGO_SCALE) > height + 0.5) break;
        fitting = i + 1;
        if (!pango_layout_iter_next_line(iter)) break;
    }
    pango_layout_iter_free(iter);
    return fitting;
}

Size TextLayout::size() const {
    if (empty_) return {};
    int lines = pango_layout_get_line_count(layout_);
    int kept = keptLines_ > 0 ? std::min(keptLines_, lines) : lines;
    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    int maxWidth = 0;
    int bottom = 0;
    for (int i = 0; i < kept; ++i) {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        int y0 = 0, y1 = 0;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        maxWidth = std::max(maxWidth, logical.width);
        // Line ranges are measured from the top of the layout, so the end of the last kept line is
        // the height of them all.
        bottom = y1;
        if (!pango_layout_iter_next_line(iter)) break;
    }
    pango_layout_iter_free(iter);
    return {maxWidth / double(PANGO_SCALE), bottom / double(PANGO_SCALE)};
}

void TextLayout::draw(cairo_t* cr, Point origin) const {
    if (empty_) return;
    cairo_save(cr);
    // Lines past the limit are cut off rather than drawn.
    Size kept = size();
    // With a wrap width, alignment can put text anywhere across it, so the clip spans that width
    // and not just the widest line.
    double clipWidth =
        pango_layout_get_width(layout_) > 0 ? pango_layout_get_width(layout_) / double(PANGO_SCALE) : kept.width;
    // The sides get extra room so that overhanging glyphs are not cut; top and bottom stay exact
    // to hide the dropped lines. Width 100 and height 20 at x 10 clip from -10 to 130.
    cairo_rectangle(cr, origin.x - kept.height, origin.y, clipWidth + 2 * kept.height, kept.height);
    cairo_clip(cr);
    // The context takes on the transform and surface settings of cr first; the layout must then be
    // told, or it would keep lines computed for the earlier settings.
    pango_cairo_update_context(cr, context_);
    pango_layout_context_changed(layout_);
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout(cr, layout_);
    cairo_restore(cr);
}

}  // namespace ui

// Fontconfig and pango keep their font caches for the life of the process (the font map
// above is never freed), which the leak checker of sanitized builds would report at exit.
// So do the web engine's script engine and GTK (platform/web). One list serves the process.
extern "C" const char* __lsan_default_suppressions() {
    // The leak sanitizer finds this function by its unmangled name. Each line hides leaks whose
    // allocation stack matches the pattern.
    return "leak:libfontconfig.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpangocairo-1.0.so\n"
           "leak:libjavascriptcoregtk-4.1.so\n"
           "leak:libwebkit2gtk-4.1.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n";
}

// Those expected reports are not worth a table after every test program.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
