/*
 * Looks up the window afresh on each call, so callers follow key-window changes and must handle
 * null.
 */
#include "QVSite/WindowExtensions.h"

#include "ui/Application.h"

namespace QVSite {

std::shared_ptr<ui::Window> mainWindow() {
    auto& app = ui::Application::shared();
    if (auto key = app.keyWindow()) return key;
    auto windows = app.windows();
    return windows.empty() ? nullptr : windows.front();
}

}  // namespace QVSite
