#pragma once

#include <string>

namespace ui {

// The running system's version. The app branches on the major version (8, 9,
// 10 and later behave differently), so tests set it to reach each branch.
class SystemInfo {
public:
    static int majorVersion();
    static void setMajorVersion(int major);

    // Dotted text such as "10.3".
    static std::string systemVersion();
    // Sets the text and takes the major version from its leading number;
    // text without one leaves the major version as it was.
    static void setSystemVersion(const std::string& text);

    static bool isAtLeast(int major) { return majorVersion() >= major; }

    // Back to version "10.3".
    static void reset();
};

}  // namespace ui
