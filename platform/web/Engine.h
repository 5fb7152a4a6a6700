#pragma once

#include <string>

typedef struct _WebKitSettings WebKitSettings;

namespace web {

// The web engine's process-wide set-up: GTK on the X display named by DISPLAY.
// Web views need it; without a display they cannot exist.
namespace Engine {

// Sets the environment variables the engine and GTK read as they start. Changing the
// environment is not safe while another thread may read it (a font or network thread
// reading its settings), so a program calls this first in main, before it starts any
// thread; start() calls it too, for programs that start no threads before the engine.
void prepareProcess();
// Starts GTK once; false, with the reason, when there is no usable display.
bool start(std::string* error = nullptr);
// Whether start() may succeed: false, with the reason, when no display is named.
bool canStart(std::string* error = nullptr);
// Throws std::runtime_error with a clear message when start() fails.
void requireStarted();
// What a website data store needs, which is less than a web view: the main thread and a
// display named, not GTK started. Its network process needs no display, so a program can
// make its store first and have that process start while start() opens the display.
// Throws std::runtime_error with a clear message otherwise.
void requireCanStart();
// Turns on what the frame script needs to report which frame navigates: the page's
// navigation events. start() fails on an engine without them.
void enableFrameReports(WebKitSettings* settings);

}  // namespace Engine

}  // namespace web
