#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "dispatch/MainQueue.h"
#include "net/HttpEngine.h"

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

// Waits, without running the main queue, until every transfer the HTTP engine has begun has
// ended or the I/O time-out passes. A fixture server that goes while a request is still on
// its way would otherwise see the engine send it again on a fresh connection, which may
// reach the next test's server on the same port.
inline bool waitForTransfersToEnd() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(ioTimeoutSeconds);
    for (;;) {
        auto stats = net::HttpEngine::shared().stats();
        if (stats.transfersEnded == stats.transfers) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace testsupport
