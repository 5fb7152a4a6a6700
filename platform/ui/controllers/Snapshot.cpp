/*
 * Renders a view tree into PNG bytes in memory, or lists it as indented text. `snapshot` lays out,
 * runs the registered preparers, draws through cairo and encodes; `writeSnapshot` saves its
 * result. The preparers live in one process-wide list and run in the order they were added.
 */
#include "ui/controllers/Snapshot.h"

#include <cairo.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#include "ui/graphics/Painter.h"
#include "ui/views/View.h"

namespace ui {

namespace {

// Cairo hands over the PNG in pieces, so each call appends to the vector passed as `closure`.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

void dump(const View& view, int depth, std::string& out) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += view.describe();
    out += '\n';
    for (const auto& subview : view.subviews()) dump(*subview, depth + 1, out);
}

std::vector<std::function<void(View&)>>& preparers() {
    static std::vector<std::function<void(View&)>> list;
    return list;
}

}  // namespace

void addSnapshotPreparer(std::function<void(View&)> preparer) { preparers().push_back(std::move(preparer)); }

std::vector<std::uint8_t> snapshot(View& view, double scale) {
    // Written as a negation so that NaN also falls back to 1.
    if (!(scale > 0)) scale = 1;
    view.layoutIfNeeded();
    for (const auto& prepare : preparers()) prepare(view);
    Rect frame = view.frame();
    // Partial pixels are rounded up, 10.2 points at scale 2 giving 21, and an empty view still
    // gets one pixel.
    int width = std::max(1, static_cast<int>(std::ceil(frame.width() * scale)));
    int height = std::max(1, static_cast<int>(std::ceil(frame.height() * scale)));
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
    // Scaling comes first so that the translation below is in points.
    cairo_scale(cr.get(), scale, scale);
    // render() draws in the superview's coordinates; put the view's frame at the origin.
    cairo_translate(cr.get(), -frame.x(), -frame.y());
    Painter painter(cr.get());
    view.render(painter);
    cairo_surface_flush(surface.get());
    std::vector<std::uint8_t> png;
    // Partial output is dropped, so an empty result means failure, which `writeSnapshot` relies
    // on.
    if (cairo_surface_write_to_png_stream(surface.get(), appendBytes, &png) != CAIRO_STATUS_SUCCESS) png.clear();
    return png;
}

bool writeSnapshot(View& view, const std::string& path, double scale) {
    auto png = snapshot(view, scale);
    if (png.empty()) return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Writing may only fill the stream's buffer; flushing brings a late disk error into the
    // result.
    return static_cast<bool>(file.flush());
}

std::string dumpTree(const View& view) {
    std::string out;
    dump(view, 0, out);
    return out;
}

}  // namespace ui
