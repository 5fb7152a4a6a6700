#pragma once

#include <optional>
#include <string>

#include "foundation/Json.h"
#include "net/HeaderList.h"
#include "net/HttpMethod.h"
#include "net/NetError.h"

namespace net {

// The reply record of the request client: the request as it went out, the
// response when one arrived, the raw body and the outcome.
struct JsonResponse {
    struct SentRequest {
        HttpMethod method = HttpMethod::GET;
        std::string url;
        HeaderList headers;
    };
    struct Response {
        int statusCode = 0;
        HeaderList headers;
    };

    SentRequest request;
    std::optional<Response> response;
    std::string data;
    // Exactly one of the two is present.
    std::optional<foundation::Json> value;
    std::optional<NetError> error;

    bool isSuccess() const { return value.has_value(); }
    std::optional<int> statusCode() const { return response ? std::optional<int>(response->statusCode) : std::nullopt; }
};

}  // namespace net
