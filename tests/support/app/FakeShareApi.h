#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "support/LoopbackPlatform.h"

namespace testsupport {

// The application configuration API's share settings, taught to a fake
// platform: GET "/app/config/share/<site id>?share=all" on the production and
// test API hosts. A request without the right "X-APP-Request-Token" header
// answers 403, one without "share=all" 400.
class FakeShareApi {
public:
    FakeShareApi(LoopbackPlatform& platform, std::string siteId, std::string requestToken);

    // The reply from now on (any thread).
    void setIds(const nlohmann::json& reply);
    void setReply(int status, std::string body, std::string contentType = "application/json");

    size_t requestCount() const;

    static std::string path(const std::string& siteId) { return "/app/config/share/" + siteId; }

private:
    struct State {
        mutable std::mutex mutex;
        FakeReply reply;
        size_t count = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
