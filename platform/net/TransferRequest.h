#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "net/HeaderList.h"
#include "net/HttpMethod.h"
#include "net/StreamedBody.h"

namespace net {

// One HTTP exchange as the engine carries it out.
struct TransferRequest {
    HttpMethod method = HttpMethod::GET;
    std::string url;
    HeaderList headers;
    // Sent as the request body when present (also on DELETE).
    std::optional<std::string> body;
    // Sent instead of `body` when present, read from memory and disk as it goes out.
    std::optional<StreamedBody> streamedBody;
    // Redirects are followed up to a bound; when off, a 3xx reply is the answer.
    bool followRedirects = true;
    // A redirect that cannot be followed (too many hops, a target that is not
    // http or https) ends the call with that 3xx reply instead of an error.
    bool unfollowedRedirectIsAnswer = false;
    // The longest wait without any data before the call fails as timed out;
    // connecting and the TLS set-up are part of that wait.
    double idleTimeoutSeconds = 60;
    double connectTimeoutSeconds = 60;
    // A limit on the whole exchange; 0 for none.
    double totalTimeoutSeconds = 0;
    // The body is refused past this many bytes; 0 for no limit.
    size_t maxBodyBytes = 0;
    // Sends the shared cookie jar's cookies (unless a Cookie header is given) and
    // stores Set-Cookie replies in it.
    bool useCookieStorage = true;
};

}  // namespace net
