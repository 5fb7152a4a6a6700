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
// app starts, back/forward and reloads target the main frame; link taps and
// form submissions name their frame through the frame script (WebView.cpp);
// any other navigation that arrives while the main frame's document is loading
// (after its commit, before its finish) is a sub-frame's, and outside a load
// it is the main frame's.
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
