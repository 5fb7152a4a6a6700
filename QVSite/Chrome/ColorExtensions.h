#pragma once

#include <cstdint>
#include <memory>

#include "ui/graphics/Color.h"
#include "ui/graphics/Image.h"

namespace QVSite {

// The colour of a number read as 0xRRGGBB; bits above 23 are ignored.
ui::Color initWithHex(std::int64_t hex);
ui::Color initWithHex(std::int64_t hex, double alpha);

// A 1 x 1 image filled with the colour.
std::shared_ptr<ui::Image> colorGenerateImage(const ui::Color& color);

}  // namespace QVSite
