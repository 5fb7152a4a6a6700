/*
 * Gives each screen orientation its own bit, so that a set of them fits in one unsigned and is
 * combined with bitwise or.
 */
#pragma once

namespace ui {

// Orientations a screen supports, as a bit set.
enum InterfaceOrientationMask : unsigned {
    InterfaceOrientationMaskPortrait = 1u << 0,
    InterfaceOrientationMaskPortraitUpsideDown = 1u << 1,
    InterfaceOrientationMaskLandscapeLeft = 1u << 2,
    InterfaceOrientationMaskLandscapeRight = 1u << 3,
    InterfaceOrientationMaskLandscape = InterfaceOrientationMaskLandscapeLeft | InterfaceOrientationMaskLandscapeRight,
    // Portrait 1 with landscape 4 and 8 gives 13; adding upside down, 2, makes All 15.
    InterfaceOrientationMaskAllButUpsideDown = InterfaceOrientationMaskPortrait | InterfaceOrientationMaskLandscape,
    InterfaceOrientationMaskAll = InterfaceOrientationMaskAllButUpsideDown | InterfaceOrientationMaskPortraitUpsideDown,
};

}  // namespace ui
