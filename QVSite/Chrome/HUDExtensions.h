#pragma once

#include <string>

namespace ui {
class Application;
}

namespace QVSite {

// How long a toast stays up.
inline constexpr double toastDuration = 2.0;

// A text toast on the application's main window that hides after two seconds; touches
// pass through it to the screen below. Nothing happens when the app has no window.
void showTextInWindow(ui::Application& application, const std::string& text);

}  // namespace QVSite
