#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace ui {

class Image;

// An RGBA colour with components from 0 to 1. A pattern colour tiles an image.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 0;
    std::shared_ptr<const Image> pattern;  // set only for pattern colours

    Color() = default;
    Color(double r, double g, double b, double a = 1.0) : red(r), green(g), blue(b), alpha(a) {}

    // 0xRRGGBB; bits above 23 are ignored.
    static Color fromRGB(std::int64_t rgb, double alpha = 1.0) {
        return Color(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha);
    }
    // "#RRGGBB", "RRGGBB", "#RGB", "#AARRGGBB" (case-insensitive). Text that is
    // not a colour gives clear black (all zero), never a failure.
    static Color fromHexString(std::string_view text, double alpha = 1.0);
    // The same, telling whether the text was a colour.
    static std::optional<Color> parseHexString(std::string_view text, double alpha = 1.0);
    static Color patternImage(std::shared_ptr<const Image> image);

    static Color clear() { return {0, 0, 0, 0}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color white() { return {1, 1, 1, 1}; }
    static Color systemRed() { return {1, 0, 0, 1}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }

    Color withAlpha(double a) const {
        Color c = *this;
        c.alpha = a;
        return c;
    }
    bool isClear() const { return alpha <= 0 && !pattern; }

    // Components rounded to 0..255, for comparisons in tests and for drawing.
    std::uint32_t rgba8() const;

    bool operator==(const Color& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha && pattern == o.pattern;
    }
};

}  // namespace ui
