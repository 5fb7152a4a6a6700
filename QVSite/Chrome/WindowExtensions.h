#pragma once

#include <memory>

#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Window.h"

namespace ui {
class Application;
}

namespace QVSite {

// The application's key window, or else the first of its windows; none when it has no window.
std::shared_ptr<ui::Window> mainWindow(ui::Application& application);

// The navigation controller the main window shows: its root view controller, or the
// slide menu's main view controller; none when it is something else.
std::shared_ptr<ui::NavigationController> mainNavigationStack(ui::Application& application);

}  // namespace QVSite
