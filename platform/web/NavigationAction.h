#pragma once

#include <optional>
#include <string>

#include "web/FrameInfo.h"

namespace web {

enum class NavigationType { linkActivated, formSubmitted, backForward, reload, formResubmitted, other };

// What the engine asks a policy for before a navigation.
//
// The engine does not say which frame a navigation targets; the web view
// works it out: a request for another window has no target frame; loads the
// app starts, back/forward and reloads target the main frame; otherwise the
// frame that is about to navigate says so through the frame script (WebView.cpp),
// and a link tap or form submission that no frame reported targets the frame it
// happened in. A redirect while the main frame's load is provisional is the main
// frame's. Any other navigation is a sub-frame's: the main frame reports all of its
// own, except one that a frame of another origin starts on it.
struct NavigationAction {
    NavigationType navigationType = NavigationType::other;
    std::string url;
    std::string httpMethod = "GET";
    FrameInfo sourceFrame;
    std::optional<FrameInfo> targetFrame;  // none: a new window is asked for
    bool isUserGesture = false;
    bool isRedirect = false;
};

}  // namespace web
