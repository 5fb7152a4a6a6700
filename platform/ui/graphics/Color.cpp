#include "ui/graphics/Color.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::uint32_t component8(double v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0) * 255.0));
}

}  // namespace

// Theme colours come from the server, so surrounding blanks are forgiven; anything else
// that is not 3, 6 or 8 hex digits after an optional "#" is not a colour. With eight
// digits the leading pair is an alpha that multiplies `alpha`.
std::optional<Color> Color::parseHexString(std::string_view text, double alpha) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 3 && text.size() != 6 && text.size() != 8) return std::nullopt;

    std::uint32_t value = 0;
    for (char c : text) {
        int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    if (text.size() == 3) {
        auto expand = [](std::uint32_t nibble) { return nibble * 17.0 / 255.0; };
        return Color(expand((value >> 8) & 0xF), expand((value >> 4) & 0xF), expand(value & 0xF), alpha);
    }
    if (text.size() == 8) {
        double a = ((value >> 24) & 0xFF) / 255.0;
        return fromRGB(value & 0xFFFFFF, a * alpha);
    }
    return fromRGB(value, alpha);
}

Color Color::fromHexString(std::string_view text, double alpha) {
    return parseHexString(text, alpha).value_or(Color::clear());
}

Color Color::patternImage(std::shared_ptr<const Image> image) {
    Color c(0, 0, 0, 1);
    c.pattern = std::move(image);
    return c;
}

std::uint32_t Color::rgba8() const {
    return (component8(red) << 24) | (component8(green) << 16) | (component8(blue) << 8) | component8(alpha);
}

}  // namespace ui
