#pragma once

#include <memory>

#include "ui/Window.h"

namespace QVSite {

// The application's key window, or else the first of its windows; none when it has no window.
std::shared_ptr<ui::Window> mainWindow();

}  // namespace QVSite
