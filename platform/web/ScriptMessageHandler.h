#pragma once

#include "web/FrameInfo.h"
#include "web/ScriptMessage.h"

namespace web {

class UserContentController;

// Receives the messages posted under the names it was registered for, on the main thread.
class ScriptMessageHandler {
public:
    virtual ~ScriptMessageHandler() = default;
    // Asked first, before anything of the message's body is read: a frame the handler
    // does not hear from gets its message dropped unread. Every frame is heard by default.
    virtual bool acceptsScriptMessage(const FrameInfo& frame) {
        (void)frame;
        return true;
    }
    virtual void didReceiveScriptMessage(UserContentController& controller, const ScriptMessage& message) = 0;
};

}  // namespace web
