#pragma once

#include <memory>

#include "ui/views/ImageView.h"

namespace media {

// The movie player's picture: an image view whose image is the latest decoded frame, so that
// it draws (and snapshots) like any other view. The player sets the content mode from its
// scaling mode.
class MoviePlayerView : public ui::ImageView {
public:
    explicit MoviePlayerView(ui::Rect frame = {}) : ui::ImageView(frame) {}
    std::string className() const override { return "MoviePlayerView"; }
};

}  // namespace media
