/*
 * Turns PNG and JPEG bytes, files and drawing callbacks into bitmaps of premultiplied ARGB32
 * pixels, and turns such bitmaps back into encoded bytes or altered copies. Decoding is chosen by
 * the leading bytes and checks the claimed size before allocating pixels. It ends in one of two
 * constructors: one adopts pixels at once, the other keeps a PNG's bytes until pixels() or
 * surface() first needs them. Both routes meet in adoptPixels() behind a single once_flag, which
 * ties the pixel vector to the cairo surface laid over it. New drawings go through render(), where
 * a Painter writes straight into the image's own pixels.
 */
#include "ui/graphics/Image.h"

#include <cairo.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "foundation/Bundle.h"
#include "ui/graphics/Painter.h"

namespace ui {

namespace {

// Guards against images whose header claims an absurd size.
constexpr std::int64_t kMaxPixels = 64LL * 1024 * 1024;
constexpr int kMaxSide = 32768;

// Both limits count: 8192x8192 is exactly kMaxPixels and passes, while 16384x8192 fails although
// each side is allowed. The side checks run first, so the 64-bit product cannot overflow.
bool sizeAcceptable(std::int64_t w, std::int64_t h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// Adding 127 before the division rounds to nearest: 200 at alpha 128 is (25600 + 127) / 255 = 100.
// No component ends up above alpha, as cairo's format requires.
std::uint32_t premultiplied(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// Straight (not premultiplied) 8-bit components of a premultiplied pixel.
void unpremultiplied(std::uint32_t p, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t& a) {
    std::uint32_t alpha = p >> 24;
    a = static_cast<std::uint8_t>(alpha);
    // A fully transparent pixel has no colour left to recover, and the division below would be by
    // zero.
    if (alpha == 0) {
        r = g = b = 0;
        return;
    }
    // Rounds to nearest and caps at 255, in case a component is larger than its alpha. The round
    // trip loses precision: 200 at alpha 128 is stored as 100 and comes back as 199.
    auto un = [alpha](std::uint32_t c) {
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + alpha / 2) / alpha));
    };
    r = un((p >> 16) & 0xFF);
    g = un((p >> 8) & 0xFF);
    b = un(p & 0xFF);
}

bool isPng(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return bytes.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), bytes.begin());
}

// Reads a PNG's header: its size when it reads and is acceptable.
std::optional<std::pair<int, int>> pngSize(std::span<const std::uint8_t> bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified API needs a zeroed struct with the version set before any other call, or
    // it refuses to read.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // Only the header was wanted, so the reader state is released without decoding. The width and
    // height fields stay readable afterwards.
    png_image_free(&image);
    if (!sizeAcceptable(image.width, image.height)) return std::nullopt;
    return std::pair{static_cast<int>(image.width), static_cast<int>(image.height)};
}

// A PNG's premultiplied ARGB32 pixels; nothing when it does not decode.
std::optional<std::vector<std::uint32_t>> decodePngPixels(std::span<const std::uint8_t> bytes, int& w, int& h) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // Checked before the buffers are allocated, so a tiny file claiming a huge picture costs no
    // memory. Leaving between begin and finish makes freeing the reader this function's job.
    if (!sizeAcceptable(image.width, image.height)) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Asks libpng to convert palette, grey and 16-bit files to 8-bit RGBA. It has to be set before
    // PNG_IMAGE_SIZE, which works out the byte count from the format.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    // The outputs are written only after a successful decode, so on failure the caller's values
    // stay as they were.
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < argb.size(); ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        argb[i] = premultiplied(p[0], p[1], p[2], p[3]);
    }
    return argb;
}

std::shared_ptr<Image> decodePng(std::span<const std::uint8_t> bytes, double scale) {
    int w = 0, h = 0;
    auto argb = decodePngPixels(bytes, w, h);
    return argb ? std::make_shared<Image>(w, h, std::move(*argb), scale) : nullptr;
}

// `mgr` must stay the first member: libjpeg hands back a pointer to it, and the callbacks cast
// that pointer to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool truncated = false;
};

// libjpeg requires error_exit not to return. Jumping back to the setjmp of the running encode or
// decode turns a fatal error into a plain false there.
void jpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

// Replaces libjpeg's own handler, so warnings are neither counted nor printed. Levels below zero
// are warnings; the early-end one is kept as a flag because libjpeg itself carries on and fills in
// the missing rows.
void jpegMessage(j_common_ptr cinfo, int level) {
    // A stream that ends early is damaged data, not a picture with a grey bottom.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegError*>(cinfo->err)->truncated = true;
}

void jpegSilent(j_common_ptr) {}

// No object with a destructor lives between setjmp and a possible longjmp here.
bool decodeJpegInto(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& rgb, int& w, int& h) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegMessage;
    err.mgr.output_message = jpegSilent;
    // Armed before the first libjpeg call that can fail. setjmp returns 0 here at first, and 1
    // when jpegFail jumps back, which leads to the cleanup.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Has to come after jpeg_read_header, which fills in default output settings, and before
    // jpeg_start_decompress, which acts on them. A conversion libjpeg does not support ends in
    // jpegFail.
    cinfo.out_color_space = JCS_RGB;
    if (!sizeAcceptable(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    w = static_cast<int>(cinfo.output_width);
    h = static_cast<int>(cinfo.output_height);
    if (cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // The buffer belongs to the caller, so a longjmp out of the loop below skips no destructor and
    // leaks nothing. Three tightly packed bytes per pixel match the row offsets used below.
    rgb.resize(static_cast<std::size_t>(w) * h * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * w * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (err.truncated) break;
    }
    // jpeg_finish_decompress treats unread rows as a fatal error, so it is skipped after an early
    // break. It may itself read on to the end marker and meet the end of the data, which is why
    // the flag is tested again in the return.
    bool ok = !err.truncated;
    if (ok) jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return ok && !err.truncated;
}

std::shared_ptr<Image> decodeJpeg(std::span<const std::uint8_t> bytes, double scale) {
    std::vector<std::uint8_t> rgb;
    int w = 0, h = 0;
    if (!decodeJpegInto(bytes, rgb, w, h)) return nullptr;
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < argb.size(); ++i) {
        const std::uint8_t* p = &rgb[i * 3];
        // JPEG has no alpha. With alpha at 255 the straight and the premultiplied components are
        // the same, so no multiplication is needed.
        argb[i] = 0xFF000000u | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    }
    return std::make_shared<Image>(w, h, std::move(argb), scale);
}

// Pixels flattened over white as RGB, for JPEG.
bool encodeJpegFrom(const std::vector<std::uint8_t>& rgb, int w, int h, int quality, unsigned char*& out,
                    unsigned long& outSize) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.output_message = jpegSilent;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates the output buffer and reports it through `out` and `outSize`; the caller
    // releases it with free().
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The cast only satisfies libjpeg's non-const row type; the compressor reads the row and
        // does not write to it.
        JSAMPROW row = const_cast<JSAMPLE*>(rgb.data() + static_cast<std::size_t>(cinfo.next_scanline) * w * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// The match is case-sensitive and knows only the spellings listed, so "a.Png" counts as having no
// extension. A name that is nothing but an extension does not match either.
bool hasImageExtension(std::string_view name) {
    for (std::string_view ext : {".png", ".jpg", ".jpeg", ".PNG", ".JPG", ".JPEG"}) {
        if (name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext) return true;
    }
    return false;
}

double scaleFromName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base.resize(dot);
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "@3x") == 0) return 3;
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "@2x") == 0) return 2;
    return 1;
}

// One separable pass of a Gaussian over premultiplied channels, with edges clamped.
void blurPass(const std::vector<double>& kernel, const std::vector<std::uint32_t>& in, std::vector<std::uint32_t>& out,
              int w, int h, bool horizontal) {
    // Expects an odd kernel length whose weights sum to 1. `in` and `out` must be different
    // vectors of w * h pixels, because neighbours are still read after earlier pixels have been
    // written.
    int radius = static_cast<int>(kernel.size() / 2);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (int k = -radius; k <= radius; ++k) {
                int sx = horizontal ? std::clamp(x + k, 0, w - 1) : x;
                int sy = horizontal ? y : std::clamp(y + k, 0, h - 1);
                std::uint32_t p = in[static_cast<std::size_t>(sy) * w + sx];
                double weight = kernel[static_cast<std::size_t>(k + radius)];
                // The four bytes are blurred alike, alpha included. Since they are premultiplied,
                // the colour of a transparent pixel weighs nothing and cannot bleed into its
                // neighbours.
                for (int c = 0; c < 4; ++c) acc[c] += weight * ((p >> (c * 8)) & 0xFF);
            }
            std::uint32_t q = 0;
            for (int c = 0; c < 4; ++c)
                q |= static_cast<std::uint32_t>(std::clamp(std::lround(acc[c]), 0L, 255L)) << (c * 8);
            out[static_cast<std::size_t>(y) * w + x] = q;
        }
    }
}

}  // namespace

// Tolerates bad arguments: negative sides become 0, and a scale that is zero, negative, infinite
// or NaN becomes 1, so size() never divides by zero.
Image::Image(int pixelWidth, int pixelHeight, std::vector<std::uint32_t> argb, double scale)
    : width_(std::max(0, pixelWidth)),
      height_(std::max(0, pixelHeight)),
      scale_(scale > 0 && std::isfinite(scale) ? scale : 1.0),
      caps_() {
    // Spends the once_flag here, so a later decodeOnFirstUse() finds it set and does not replace
    // these pixels with an empty PNG decode.
    std::call_once(decoded_, [&] { adoptPixels(std::move(argb)); });
}

// Stores what the header said and leaves the once_flag unspent. Size and scale can be asked for
// without decoding. The arguments are not checked here, so they must already have passed
// pngSize().
Image::Image(int pixelWidth, int pixelHeight, double scale, std::vector<std::uint8_t> png)
    : width_(pixelWidth), height_(pixelHeight), scale_(scale), png_(std::move(png)) {}

// Runs before the members are destroyed, so the surface lets go while the pixel memory under it
// still exists. It is null when a waiting PNG was never used.
Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}

void Image::adoptPixels(std::vector<std::uint32_t> argb) const {
    pixels_ = std::move(argb);
    // Pads with transparent pixels or cuts to exactly width * height. This must come before the
    // surface is made: cairo keeps the raw pointer, and a later reallocation would leave it
    // dangling.
    pixels_.resize(static_cast<std::size_t>(width_) * height_, 0);
    if (width_ > 0 && height_ > 0) {
        surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels_.data()),
                                                       CAIRO_FORMAT_ARGB32, width_, height_, width_ * 4);
    } else {
        // An empty image still gets a surface, so callers of surface() need no null check for it.
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    }
}

void Image::decodeOnFirstUse() const {
    // Threads arriving together wait here until one of them has finished decoding, so each sees
    // complete pixels. The members changed inside are mutable because the callers are const.
    std::call_once(decoded_, [this] {
        int w = 0, h = 0;
        auto argb = decodePngPixels(png_, w, h);
        // A body that does not decode leaves the picture transparent.
        adoptPixels(argb ? std::move(*argb) : std::vector<std::uint32_t>());
        // Swapping with an empty vector gives the memory back, while clear() would keep the
        // capacity for the image's whole life.
        std::vector<std::uint8_t>().swap(png_);
    });
}

const std::vector<std::uint32_t>& Image::pixels() const {
    decodeOnFirstUse();
    return pixels_;
}

cairo_surface_t* Image::surface() const {
    decodeOnFirstUse();
    return surface_;
}

std::shared_ptr<Image> Image::fromData(std::span<const std::uint8_t> bytes, double scale) {
    // The content decides the decoder, not the file name, so a PNG saved with a ".jpg" ending
    // still decodes.
    if (isPng(bytes)) return decodePng(bytes, scale);
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return decodeJpeg(bytes, scale);
    return nullptr;
}

std::shared_ptr<Image> Image::fromData(std::string_view bytes, double scale) {
    return fromData(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                    scale);
}

std::shared_ptr<Image> Image::named(std::string name) {
    auto& bundle = foundation::Bundle::main();
    std::optional<std::filesystem::path> path;
    if (hasImageExtension(name)) {
        path = bundle.pathForResource(name);
    } else {
        // The stand-in screen draws at 2x, so that variant is preferred.
        for (const char* variant : {"@2x", "@3x", ""}) {
            for (const char* ext : {"png", "jpg"}) {
                // The first hit wins: once a path is found, the remaining variants are no longer
                // looked up.
                if (!path) path = bundle.pathForResource(name + variant, ext);
            }
        }
    }
    if (!path) return nullptr;
    std::ifstream in(*path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only PNGs are deferred; a JPEG is decoded here in full. A file that cannot be read yields no
    // bytes and comes out as nullptr.
    if (!isPng(bytes)) return fromData(std::span<const std::uint8_t>(bytes), scaleFromName(path->string()));
    auto size = pngSize(bytes);
    if (!size) return nullptr;
    // The deferred constructor is private, which std::make_shared cannot reach, hence the plain
    // new.
    return std::shared_ptr<Image>(
        new Image(size->first, size->second, scaleFromName(path->string()), std::move(bytes)));
}

std::shared_ptr<Image> Image::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fromData(std::string_view(bytes), scaleFromName(path));
}

std::shared_ptr<Image> Image::fromColor(const Color& color, Size size, double scale) {
    return render(size, scale, [&](Painter& p) { p.fillRect(Rect({0, 0}, size), color); });
}

std::shared_ptr<Image> Image::render(Size size, double scale, const std::function<void(Painter&)>& draw) {
    // Written as a negated comparison so that NaN is caught too.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    // Rounds up so that a partial pixel is kept: 10.2 points at 2x are 20.4 and become 21 pixels.
    // The small subtraction stops floating-point noise from adding one, so 30.0000000001 gives 30,
    // not 31.
    double pw = std::ceil(std::max(0.0, size.width) * scale - 1e-9);
    double ph = std::ceil(std::max(0.0, size.height) * scale - 1e-9);
    // Infinite sizes are turned away before the casts to integer. A 0x0 request passes and returns
    // an empty image without calling `draw`.
    if (!std::isfinite(pw) || !std::isfinite(ph) ||
        (pw > 0 && ph > 0 && !sizeAcceptable(std::int64_t(pw), std::int64_t(ph))))
        return nullptr;
    int w = static_cast<int>(pw), h = static_cast<int>(ph);
    auto image = std::make_shared<Image>(w, h, std::vector<std::uint32_t>(), scale);
    if (w > 0 && h > 0) {
        // The surface lies over the image's own pixel vector, so whatever is drawn lands there
        // with no copy back. The scale lets `draw` work in points.
        cairo_t* cr = cairo_create(image->surface());
        cairo_scale(cr, scale, scale);
        Painter painter(cr);
        draw(painter);
        cairo_destroy(cr);
        // Makes cairo finish pending drawing, so that pixels() can be read directly afterwards.
        cairo_surface_flush(image->surface());
    }
    return image;
}

std::shared_ptr<Image> Image::overlapWithColor(const Color& color) const {
    auto out = render(size(), scale_, [&](Painter& p) {
        p.fillRect(Rect({0, 0}, size()), color);
        p.drawImage(*this, Rect({0, 0}, size()));
    });
    // render() returns an image without caps, so they are carried over by hand to keep the result
    // stretchable.
    if (out) out->caps_ = caps_;
    return out;
}

std::vector<std::uint8_t> Image::pngData() const {
    if (width_ == 0 || height_ == 0) return {};
    const auto& argb = pixels();
    std::vector<std::uint8_t> rgba(argb.size() * 4);
    // PNG stores straight alpha, so the premultiplication is undone first. Pixels with alpha 0
    // come out as transparent black.
    for (std::size_t i = 0; i < argb.size(); ++i)
        unpremultiplied(argb[i], rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width_);
    image.height = static_cast<png_uint_32>(height_);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call has no buffer and only reports the size needed; the second one writes and
    // sets `size` to the bytes used, to which the result is then cut.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> Image::jpegData(double quality) const {
    if (width_ == 0 || height_ == 0) return {};
    // std::clamp passes NaN through and rounding it to an integer has no defined result, so it is
    // treated as the lowest quality. After scaling, 0.8 becomes 80 and 0 is raised to 1.
    if (std::isnan(quality)) quality = 0;
    int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    q = std::max(q, 1);
    const auto& argb = pixels();
    std::vector<std::uint8_t> rgb(argb.size() * 3);
    for (std::size_t i = 0; i < argb.size(); ++i) {
        // Premultiplied components over white: c + (255 - a).
        std::uint32_t p = argb[i];
        // Example: alpha 128 with a stored red of 100 gives 100 + 127 = 227, and a fully
        // transparent pixel gives 255, pure white.
        std::uint32_t white = 255 - (p >> 24);
        rgb[i * 3] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, ((p >> 16) & 0xFF) + white));
        rgb[i * 3 + 1] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, ((p >> 8) & 0xFF) + white));
        rgb[i * 3 + 2] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (p & 0xFF) + white));
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool ok = encodeJpegFrom(rgb, width_, height_, q, buffer, size);
    std::vector<std::uint8_t> out;
    if (ok && buffer) out.assign(buffer, buffer + size);
    // The buffer came from libjpeg's malloc, so it needs free() and not delete. It may still be
    // null here, which free() accepts.
    std::free(buffer);
    return out;
}

std::shared_ptr<Image> Image::stretchable(EdgeInsets caps) const {
    // Copies all the pixels, decoding a waiting PNG first. The caps are set on the copy before it
    // is handed out, and the original keeps its own.
    auto copy = std::make_shared<Image>(width_, height_, pixels(), scale_);
    copy->caps_ = caps;
    return copy;
}

std::shared_ptr<Image> Image::gaussianBlur(double radius) const {
    double sigma = radius * scale_;
    // With nothing to blur the result is still a new image. On this path and the normal one the
    // caps are not carried over.
    if (!(sigma > 0) || !std::isfinite(sigma) || width_ == 0 || height_ == 0)
        return std::make_shared<Image>(width_, height_, pixels(), scale_);
    // Three standard deviations hold nearly all of the curve's weight: a radius of 2 points at 2x
    // is a sigma of 4 pixels, a half width of 12 and 25 weights. The cap at the longer side bounds
    // the work on small images.
    int half = static_cast<int>(std::ceil(3 * sigma));
    half = std::min(half, std::max(width_, height_));
    std::vector<double> kernel(static_cast<std::size_t>(2 * half + 1));
    double sum = 0;
    for (int k = -half; k <= half; ++k) {
        double v = std::exp(-(k * k) / (2 * sigma * sigma));
        kernel[static_cast<std::size_t>(k + half)] = v;
        sum += v;
    }
    // Dividing by the sum makes the weights add up to 1, so an area of one colour keeps its value.
    for (double& v : kernel) v /= sum;
    std::vector<std::uint32_t> tmp(pixels().size()), out(pixels().size());
    // A Gaussian splits into a horizontal and a vertical pass, so the cost per pixel grows with
    // the kernel's length and not with its square.
    blurPass(kernel, pixels(), tmp, width_, height_, true);
    blurPass(kernel, tmp, out, width_, height_, false);
    return std::make_shared<Image>(width_, height_, std::move(out), scale_);
}

std::shared_ptr<Image> Image::resized(Size size) const {
    // `size` is in points, so 20x20 from a 2x image has 40x40 pixels. The result is nullptr when
    // render() refuses the size.
    auto out = render(size, scale_, [&](Painter& p) { p.drawImage(*this, Rect({0, 0}, size)); });
    return out;
}

Color Image::pixelAt(int x, int y) const {
    // Coordinates are pixels, not points: a 30-point-wide 2x image accepts x from 0 to 59.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::clear();
    std::uint8_t r, g, b, a;
    unpremultiplied(pixels()[static_cast<std::size_t>(y) * width_ + x], r, g, b, a);
    return Color(r / 255.0, g / 255.0, b / 255.0, a / 255.0);
}

}  // namespace ui
