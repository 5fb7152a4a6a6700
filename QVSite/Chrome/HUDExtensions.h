#pragma once

#include <string>

namespace QVSite {

// How long a toast stays up.
inline constexpr double toastDuration = 2.0;

// A text toast on the main window that hides after two seconds; touches pass
// through it to the screen below. Nothing happens when the app has no window.
void showTextInWindow(const std::string& text);

}  // namespace QVSite
