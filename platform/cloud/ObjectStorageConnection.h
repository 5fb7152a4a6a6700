#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cloud/ObjectStorageCredentials.h"

typedef void CURL;

namespace net {
class TrustedCertificates;
}

namespace cloud {

// Signed requests to one S3-compatible service, one at a time on the calling
// thread, over one libcurl handle (so that the connection is reused). libcurl
// signs each request with AWS Signature V4; the payload hash goes in
// "x-amz-content-sha256": the SHA-256 of a body held in memory, or
// "UNSIGNED-PAYLOAD" for a file range, which is streamed from disk.
class ObjectStorageConnection {
public:
    struct Body {
        // A file range, read while sending...
        int fd = -1;
        int64_t offset = 0;
        int64_t length = 0;
        // ...or these bytes (when fd is -1).
        std::string memory;
    };

    // The protocol's replies are XML documents of a few kilobytes; a longer body is not read
    // beyond this, so a broken or hostile service cannot fill the memory.
    static constexpr size_t kMaxReplyBody = 1024 * 1024;

    struct Reply {
        long status = 0;  // 0 when no reply arrived
        std::string body;
        bool bodyTooLong = false;                    // the body passed kMaxReplyBody: the call ended there
        std::map<std::string, std::string> headers;  // names in lower case
        std::string transportError;                  // set when status is 0
        bool requestSent = false;                    // whether any of the request went out
    };

    // Answers bytes of the body sent so far; false stops the request.
    using Progress = std::function<bool(int64_t sent)>;

    ObjectStorageConnection(ObjectStorageCredentials credentials, bool httpsOnly);
    ~ObjectStorageConnection();
    ObjectStorageConnection(const ObjectStorageConnection&) = delete;
    ObjectStorageConnection& operator=(const ObjectStorageConnection&) = delete;

    // pathAndQuery is sent and signed as given: the path percent-encoded, the
    // query in canonical order ("a=1&b=2", names sorted, each with "=").
    // headers are "Name: value" lines; a value with CR or LF is refused.
    Reply perform(const std::string& method, const std::string& pathAndQuery, const std::vector<std::string>& headers,
                  const Body& body, const Progress& progress = {});

    const std::string& endpoint() const { return credentials_.endpoint; }

private:
    struct Transfer;

    ObjectStorageCredentials credentials_;
    bool httpsOnly_;
    CURL* easy_ = nullptr;
    // Why there is no handle, when libcurl could not be opened.
    std::string libraryFailure_;
    std::vector<std::shared_ptr<const net::TrustedCertificates>> trusted_;
};

}  // namespace cloud
