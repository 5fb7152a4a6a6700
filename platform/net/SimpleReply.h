#pragma once

#include <optional>
#include <string>

#include "foundation/Json.h"
#include "net/HeaderList.h"
#include "net/NetError.h"

namespace net {

// What the simple client delivers for a call.
struct SimpleReply {
    // A 2xx status and no transport error.
    bool success = false;
    // 0 when no reply arrived.
    int status = 0;
    HeaderList headers;
    std::string text;
    // Present when the body is JSON.
    std::optional<foundation::Json> json;
    std::optional<NetError> error;
};

}  // namespace net
