#pragma once

#include <string>

namespace web {

// The frame a navigation, message or panel comes from or goes to.
struct FrameInfo {
    bool isMainFrame = true;
    std::string url;
};

}  // namespace web
