#pragma once

#include <optional>
#include <string>

#include "net/HeaderList.h"
#include "net/HttpMethod.h"
#include "net/NetError.h"

namespace net {

// What came of a transfer: the last request that went out and the reply to it.
struct TransferResult {
    HttpMethod method = HttpMethod::GET;
    // The address of the last request (after redirects).
    std::string url;
    // The headers that went out with it, the Cookie header included.
    HeaderList sentHeaders;
    // Present when a reply's status line arrived.
    std::optional<int> status;
    HeaderList responseHeaders;
    std::string body;
    // Present when the transfer failed; a status is then only a partial reply's.
    std::optional<NetError> error;
};

}  // namespace net
