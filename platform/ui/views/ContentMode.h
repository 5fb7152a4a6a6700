#pragma once

namespace ui {

// How an image (or a view's content) is fitted into its destination rectangle.
enum class ContentMode {
    ScaleToFill,  // stretch to the rectangle; stretchable images keep their caps
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,  // drawn as ScaleToFill
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

}  // namespace ui
