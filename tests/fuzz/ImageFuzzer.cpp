// Pictures from servers: PNG and JPEG through the image decoder, GIF through the
// animated-image decoder, as the image cache and the GIF view hand them over.
#include <cstddef>
#include <cstdint>
#include <span>

#include "kits/AnimatedImage.h"
#include "ui/graphics/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    if (auto image = ui::Image::fromData(bytes)) (void)image->size();
    if (kits::AnimatedImage::looksLikeGif(bytes)) {
        if (auto animated = kits::AnimatedImage::fromData(bytes)) (void)animated->frames().size();
    }
    return 0;
}
