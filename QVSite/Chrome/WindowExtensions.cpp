/*
 * Finds the window and the navigation controller that the app shows, starting from the application
 * object at each call and keeping nothing.
 */
#include "QVSite/Chrome/WindowExtensions.h"

#include "kits/SlideMenuController.h"
#include "ui/controllers/Application.h"

namespace QVSite {

std::shared_ptr<ui::Window> mainWindow(ui::Application& app) {
    if (auto key = app.keyWindow()) return key;
    auto windows = app.windows();
    return windows.empty() ? nullptr : windows.front();
}

std::shared_ptr<ui::NavigationController> mainNavigationStack(ui::Application& application) {
    auto window = mainWindow(application);
    if (!window) return nullptr;
    std::shared_ptr<ui::ViewController> root = window->rootViewController();
    // Looks one level inside the slide menu; a null controller passes through the casts and comes
    // back as null.
    if (auto slide = std::dynamic_pointer_cast<kits::SlideMenuController>(root)) root = slide->mainViewController();
    return std::dynamic_pointer_cast<ui::NavigationController>(root);
}

}  // namespace QVSite
