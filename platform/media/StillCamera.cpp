/*
 * Takes one still by opening a camera source at the wanted size, pulling a single frame and
 * converting it into the pixel words of a ui::Image; a source, frame or conversion that fails
 * yields a null image.
 */
#include "media/StillCamera.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "media/SyntheticSource.h"
#include "ui/graphics/Image.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace media {

std::shared_ptr<ui::Image> StillCamera::capture(bool front, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    auto camera = SyntheticSource::camera(front, width, height, 1);
    if (!camera) return nullptr;
    AVFrame* frame = av_frame_alloc();
    std::shared_ptr<ui::Image> image;
    // The buffer and the scaler are sized from the request, so a frame of another size is turned
    // down rather than stretched.
    if (camera->next(frame) && frame->width == width && frame->height == height) {
        SwsContext* scale = sws_getContext(width, height, AVPixelFormat(frame->format), width, height, AV_PIX_FMT_BGRA,
                                           SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scale) {
            // BGRA bytes are the picture's native-endian ARGB words; the camera's pixels are opaque.
            std::vector<std::uint32_t> pixels(std::size_t(width) * height);
            uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr, nullptr};
            int strides[4] = {width * 4, 0, 0, 0};
            // Fewer rows than asked for would leave part of the picture unfilled, so only a full
            // conversion counts.
            if (sws_scale(scale, frame->data, frame->linesize, 0, height, planes, strides) == height) {
                image = std::make_shared<ui::Image>(width, height, std::move(pixels));
            }
            sws_freeContext(scale);
        }
    }
    av_frame_free(&frame);
    return image;
}

}  // namespace media
