/*
 * Answers the lookup route with whatever reply is currently held in a mutex-guarded state, which
 * tests may replace between requests.
 */
#include "support/FakeStoreLookup.h"

#include <nlohmann/json.hpp>

namespace testsupport {

FakeStoreLookup::FakeStoreLookup(LoopbackPlatform& platform, std::string version) {
    setVersion(std::move(version));
    // The route shares ownership of the state and does not capture `this`, so it stays valid after
    // this object is gone.
    platform.route(host, "GET", path, [state = state_](const CapturedRequest&, FakeReply& reply) {
        std::lock_guard lock(state->mutex);
        reply = state->reply;
    });
}

void FakeStoreLookup::setVersion(std::string version) {
    setReply(200, nlohmann::json{{"version", std::move(version)}, {"url", storeUrl()}}.dump());
}

void FakeStoreLookup::setReply(int status, std::string body) {
    std::lock_guard lock(state_->mutex);
    state_->reply.status = status;
    state_->reply.body = std::move(body);
    state_->reply.contentType = "application/json";
}

}  // namespace testsupport
