#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/graphics/Color.h"
#include "ui/graphics/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Painter;

// An immutable bitmap: premultiplied ARGB32 pixels (cairo's layout) and a scale, so that
// size() is in points (a 60x60-pixel "@2x" image is 30x30 points).
class Image {
public:
    // `argb` holds pixelWidth * pixelHeight premultiplied ARGB32 pixels, row by row.
    Image(int pixelWidth, int pixelHeight, std::vector<std::uint32_t> argb, double scale = 1.0);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // From the main bundle's folder: "name@2x", "name@3x" then "name", each with ".png" then
    // ".jpg" (a name with its extension is taken as it is); size() is in points. nullptr when
    // there is none or its header does not read; names that could leave the folder find
    // nothing. A PNG's pixels are decoded when first used, on whichever thread uses them, so
    // that a screen pays only for the pictures it draws; a PNG whose header reads but whose
    // pixels do not is transparent.
    static std::shared_ptr<Image> named(std::string name);
    // Decodes a PNG or JPEG file; the scale comes from an "@2x"/"@3x" suffix in the name.
    static std::shared_ptr<Image> fromFile(const std::string& path);
    // Decodes PNG or JPEG bytes. nullptr for anything else or damaged data.
    static std::shared_ptr<Image> fromData(std::span<const std::uint8_t> bytes, double scale = 1.0);
    static std::shared_ptr<Image> fromData(std::string_view bytes, double scale = 1.0);
    // A rectangle of one colour, `size` in points at `scale` pixels per point.
    static std::shared_ptr<Image> fromColor(const Color& color, Size size = {1, 1}, double scale = 1.0);
    // Draws into a new transparent image of `size` points at `scale`.
    static std::shared_ptr<Image> render(Size size, double scale, const std::function<void(Painter&)>& draw);

    // The image drawn over a rectangle of `color` (transparent pixels show the colour).
    std::shared_ptr<Image> overlapWithColor(const Color& color) const;
    // JPEG bytes at quality 0..1 (clamped); alpha is flattened over white. Empty on failure.
    std::vector<std::uint8_t> jpegData(double quality) const;
    // PNG bytes with alpha. Empty on failure.
    std::vector<std::uint8_t> pngData() const;
    // The same pixels with caps (in points) that keep their size when the image is stretched.
    std::shared_ptr<Image> stretchable(EdgeInsets caps) const;
    EdgeInsets capInsets() const { return caps_; }
    bool isStretchable() const { return caps_ != EdgeInsets{}; }
    // A Gaussian blur with standard deviation `radius` points, over the image's own size
    // (pixels beyond the edges repeat the edge).
    std::shared_ptr<Image> gaussianBlur(double radius) const;
    // The image scaled to `size` points at the same scale.
    std::shared_ptr<Image> resized(Size size) const;

    Size size() const { return {width_ / scale_, height_ / scale_}; }
    double scale() const { return scale_; }
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    // The colour of one pixel (not premultiplied). Clear outside the image.
    Color pixelAt(int x, int y) const;
    const std::vector<std::uint32_t>& pixels() const;
    // A cairo surface over the pixels, owned by the image; drawing code only reads it.
    cairo_surface_t* surface() const;

private:
    // A PNG whose header has been read and whose pixels wait for their first use.
    Image(int pixelWidth, int pixelHeight, double scale, std::vector<std::uint8_t> png);
    // Decodes the waiting PNG, once; nothing to do for every other image.
    void decodeOnFirstUse() const;
    void adoptPixels(std::vector<std::uint32_t> argb) const;

    int width_;
    int height_;
    double scale_;
    EdgeInsets caps_;
    // Set once, by the constructor or by the first use of a waiting PNG; read-only after.
    mutable std::once_flag decoded_;
    mutable std::vector<std::uint8_t> png_;
    mutable std::vector<std::uint32_t> pixels_;
    mutable cairo_surface_t* surface_ = nullptr;
};

}  // namespace ui
