#pragma once

#include <string>
#include <string_view>

namespace net {

enum class ErrorKind {
    cannotConnect,
    timedOut,
    cancelled,
    unacceptableStatus,
    notJson,
    tlsFailure,
    refusedHeader,
    refusedProtocol,
    badUrl,
    connectionLost,
    malformedReply,
    tooManyRedirects,
    tooLarge,
    fileUnreadable,
    other,
};

// A failed call: what went wrong and the text shown for it. Every text is worded
// once, in NetError.cpp, so both clients describe the same failure the same way.
struct NetError {
    ErrorKind kind = ErrorKind::other;
    std::string description;

    // detail: the status code, the parser's reason, the refused header's name,
    // the file path or the library's own message, as the kind needs.
    static NetError make(ErrorKind kind, std::string_view detail = {});
};

}  // namespace net
