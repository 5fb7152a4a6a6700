#pragma once

#include <memory>

namespace ui {
class Image;
}

namespace media {

// Still pictures from the synthetic camera, as a shot with the phone's camera gives them.
class StillCamera {
public:
    // One frame of the camera as a picture of width x height pixels; null when the camera
    // cannot give one.
    static std::shared_ptr<ui::Image> capture(bool front, int width, int height);
};

}  // namespace media
