#pragma once

#include <gtest/gtest.h>

#include <iostream>

#include "support/ChatServer.h"

namespace testsupport {

// Call from a case's tear-down (test programs only): after a failure, the chat server's last 60
// log lines go to the output, to be read beside the client's side of it.
inline void printServerLogIfFailed(const ChatServer& server) {
    if (!testing::Test::HasFailure()) return;
    std::cout << "--- the last lines of " << server.name() << "'s log:\n" << server.recentLog(60) << std::flush;
}

}  // namespace testsupport
