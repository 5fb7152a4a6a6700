#pragma once

#include <functional>

#include "dispatch/MainQueue.h"

namespace testsupport {

// How long any test waits for real I/O (loopback servers, the web engine, child
// processes) before it gives up: one figure for the whole suite, doubled in the
// sanitizer build. A passing test waits only as long as its I/O takes, so the
// figure is generous for a loaded two-core machine.
#ifdef QV_SANITIZE_BUILD
inline constexpr double ioTimeoutSeconds = 60;
#else
inline constexpr double ioTimeoutSeconds = 30;
#endif

// Runs the main queue until the predicate holds or the I/O time-out passes.
inline bool waitFor(const std::function<bool()>& predicate) {
    return dispatch::MainQueue::shared().runUntilSeconds(predicate, ioTimeoutSeconds);
}

}  // namespace testsupport
