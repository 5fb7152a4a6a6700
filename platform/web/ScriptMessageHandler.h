#pragma once

#include "web/ScriptMessage.h"

namespace web {

class UserContentController;

// Receives the messages posted under the names it was registered for, on the main thread.
class ScriptMessageHandler {
public:
    virtual ~ScriptMessageHandler() = default;
    virtual void didReceiveScriptMessage(UserContentController& controller, const ScriptMessage& message) = 0;
};

}  // namespace web
