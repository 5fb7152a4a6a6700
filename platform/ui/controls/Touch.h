#pragma once

#include <memory>
#include <vector>

#include "ui/graphics/Geometry.h"

namespace ui {

class View;

// One finger on the screen: the view it went down on and where, in window coordinates.
struct Touch {
    std::weak_ptr<View> view;
    Point locationInWindow;
};

using TouchSet = std::vector<Touch>;

}  // namespace ui
