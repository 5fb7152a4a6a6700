#pragma once

#include <string>

#include "foundation/Json.h"
#include "web/FrameInfo.h"

namespace web {

// One message a page posted with window.webkit.messageHandlers.<name>.postMessage(body).
struct ScriptMessage {
    std::string name;
    foundation::Json body;  // null when the page posted nothing or undefined
    FrameInfo frameInfo;
};

}  // namespace web
