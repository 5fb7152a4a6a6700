#pragma once

#include <string>
#include <utility>

namespace cloud {

// How an upload ended. code 0 is success; a positive code is the HTTP status
// with which the service refused a request; a negative code is a failure on
// this side (below). The description never holds a secret or a signature.
struct ObjectStorageResult {
    static constexpr int kSuccess = 0;
    static constexpr int kInvalidTask = -1;       // unsafe object name, bad bucket, no file path
    static constexpr int kInvalidSignature = -2;  // the sign text is not usable credentials
    static constexpr int kFileUnreadable = -3;    // missing or unreadable file
    static constexpr int kTransportFailed = -4;   // connection, TLS or time-out
    static constexpr int kMalformedReply = -5;    // the service's reply lacks what the protocol promises
    static constexpr int kObjectExists = -6;      // insert-only, and the object is already there
    static constexpr int kCancelled = -7;         // the task was cancelled before it was stored

    int code = kSuccess;
    std::string description;
    // The stored object's URL, on success.
    std::string sourceURL;

    static ObjectStorageResult failure(int code, std::string description) {
        ObjectStorageResult result;
        result.code = code;
        result.description = std::move(description);
        return result;
    }
};

}  // namespace cloud
