#pragma once

#include <chrono>
#include <optional>

namespace dispatch {

// GLib's default main context as the main queue sees it: the web engine and
// GTK deliver their signals through it, so the main queue runs its sources in
// between its own blocks and sleeps in GLib's poll, which wake() interrupts.
// Only the thread that owns the context (the main thread) iterates it.
namespace GLibLoop {

// Dispatches what is ready now, without blocking; answers whether anything ran.
bool dispatchReady();
// Sleeps until a GLib source is ready, wake() is called or `until` passes (no
// limit when absent), then dispatches what is ready. False when the context
// belongs to another thread, so the caller waits its own way.
bool waitAndDispatch(std::optional<std::chrono::steady_clock::time_point> until);
// Any thread: ends a sleep in waitAndDispatch (or makes the next one return at once).
void wake();

}  // namespace GLibLoop

}  // namespace dispatch
