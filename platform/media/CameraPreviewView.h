#pragma once

#include "ui/views/ImageView.h"

namespace media {

// The camera picture: an image view whose image is the latest captured frame; it fills its
// view, stretched like a capture preview layer.
class CameraPreviewView : public ui::ImageView {
public:
    explicit CameraPreviewView(ui::Rect frame = {}) : ui::ImageView(frame) {}
    std::string className() const override { return "CameraPreviewView"; }
};

}  // namespace media
