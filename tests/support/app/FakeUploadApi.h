#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/LoopbackPlatform.h"

namespace testsupport {

// The community upload, taught to a fake platform: POST "/club/apiv1/me/upload"
// on the main web host, multipart with one part "file", from a member whose
// "access_token" cookie is known. It keeps each upload and answers
// {"data": "<the file's address>"}; an unknown token answers 401, a body
// without the part 400. It can also be told to fail with a given reply, or to
// stall: take the request and answer nothing.
class FakeUploadApi {
public:
    static constexpr const char* path = "/club/apiv1/me/upload";

    explicit FakeUploadApi(LoopbackPlatform& platform);

    void acceptToken(const std::string& token);
    // Overrides every reply from now on.
    void setReply(int status, std::string body, std::string contentType = "application/json");
    // From now on every upload hangs without an answer (until the platform releases its stalls).
    void stall();

    // The "file" parts received, in order.
    std::vector<CapturedRequest::Part> uploads() const;
    // The address the n-th upload (from 1) is given.
    static std::string fileUrl(size_t n);

private:
    LoopbackPlatform& platform_;
    struct State {
        mutable std::mutex mutex;
        std::set<std::string> tokens;
        std::vector<CapturedRequest::Part> uploads;
        std::unique_ptr<FakeReply> override;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
