/*
 * Keeps one shared screen, created on first use with the default size.
 */
#include "ui/controllers/Screen.h"

namespace ui {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

void Screen::reset() {
    bounds_ = Rect(0, 0, 375, 667);
    scale_ = 2;
}

}  // namespace ui
