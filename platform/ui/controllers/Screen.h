#pragma once

#include "ui/graphics/Geometry.h"

namespace ui {

// The device's main screen. Its size is what a controller's default view and
// a new window take; tests set other sizes to reach layouts for other devices.
class Screen {
public:
    static Screen& main();

    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& bounds) { bounds_ = bounds; }
    void setSize(Size size) { bounds_ = Rect({0, 0}, size); }

    // Device pixels per point.
    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale > 0 ? scale : 1; }

    // Back to a 375 x 667 point screen at scale 2.
    void reset();

private:
    Screen() { reset(); }
    Rect bounds_;
    double scale_ = 2;
};

}  // namespace ui
