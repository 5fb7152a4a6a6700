#pragma once

namespace kits {

// Process-wide options of the slide-menu container, read when a container is
// created: set them before creating one.
struct SlideMenuOptions {
    // Width of the left menu in points.
    static inline double leftViewWidth = 270;
    // Whether the status bar hides while the left menu is open.
    static inline bool hideStatusBar = true;
    // Whether a sideways swipe over the container opens and closes the left menu.
    static inline bool panGesturesEnabled = true;
};

}  // namespace kits
