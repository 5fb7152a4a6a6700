#pragma once

#include <string>

#include "web/WebError.h"

typedef struct _GError GError;

namespace web {

// The engine's load errors (network, policy, TLS, resolver and socket errors)
// in the platform's codes: cancelled -999, unsupported URL -1002, offline -1009,
// timed out -1001, host not found -1003, cannot connect -1004, certificate -1202.
WebError loadError(const GError* error, const std::string& failingUrl);
// A failed script evaluation: an exception the script threw, or a result the engine could not return.
WebError javaScriptError(const GError* error);

}  // namespace web
