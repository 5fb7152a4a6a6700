/*
 * Short forms of the ui colour and image makers; a colour given without an alpha is opaque.
 */
#include "QVSite/Chrome/ColorExtensions.h"

namespace QVSite {

ui::Color initWithHex(std::int64_t hex) {
    return initWithHex(hex, 1.0);
}

ui::Color initWithHex(std::int64_t hex, double alpha) {
    return ui::Color::fromRGB(hex, alpha);
}

std::shared_ptr<ui::Image> colorGenerateImage(const ui::Color& color) {
    return ui::Image::fromColor(color, {1, 1}, 1.0);
}

}  // namespace QVSite
