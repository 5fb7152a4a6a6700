#pragma once

#include <optional>
#include <string>

#include "web/FrameInfo.h"
#include "web/JsValue.h"
#include "web/MessageBodyLimit.h"

namespace web {

// A message as the engine hands it over, opened without converting or copying its
// body. The frame script posts every message in an envelope: its secret, the kind
// of message, the frame's main-frame flag and URL, and the body, or in place of a
// body that is over the limits the frame's refusal of it. A value without the
// secret is no envelope: it is all body, from a frame the script could not reach.
struct MessageEnvelope {
    static MessageEnvelope open(JSCValue* value, const std::string& secret);
    // A text value's text when it is within the body limits; none for anything else.
    static std::optional<std::string> boundedText(JSCValue* value);

    bool sealed = false;
    std::string kind = "message";
    FrameInfo frame{false, ""};
    OwnedJsValue body;
    std::optional<MessageBodyLimit::Refusal> refusal;
};

}  // namespace web
