#pragma once

#include "ui/Color.h"
#include "ui/Geometry.h"

namespace ui {

// The drawing properties of a view's backing layer: rounded corners, a border
// drawn inside the edge, clipping of content and subviews, and a drop shadow.
struct Layer {
    double cornerRadius = 0;
    double borderWidth = 0;
    Color borderColor = Color::black();
    bool masksToBounds = false;
    Color shadowColor = Color::black();
    double shadowOpacity = 0;
    Size shadowOffset{0, -3};
    double shadowRadius = 3;
};

}  // namespace ui
