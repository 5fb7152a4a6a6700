/*
 * Answers statistics pings from a route handler that shares ownership of the state with this
 * object, so the handler can still use it after the object is gone. The accessors take the same
 * mutex as the handler.
 */
#include "support/app/FakeStatsApi.h"

#include "QVSite/App/Hosts.h"

namespace testsupport {

FakeStatsApi::FakeStatsApi(LoopbackPlatform& platform) {
    platform.route(QVSite::Hosts::statsHost, "GET", "/newInc",
                   [state = state_](const CapturedRequest& request, FakeReply& reply) {
                       auto traceId = request.queryItem("traceId");
                       auto traceKey = request.queryItem("traceKey");
                       // A refused ping returns before the lock: it is not recorded, and it gets
                       // 400 whatever status was set.
                       if (!traceId || !traceKey) {
                           reply.status = 400;
                           reply.body = R"({"code":400,"msg":"traceId and traceKey are required"})";
                           return;
                       }
                       std::lock_guard lock(state->mutex);
                       state->pings.emplace_back(*traceId, *traceKey);
                       // After setStatus(500) a complete ping is still recorded and its body stays
                       // {"code":0}.
                       reply.status = state->status;
                       reply.body = R"({"code":0})";
                   });
}

std::vector<FakeStatsApi::Ping> FakeStatsApi::pings() const {
    std::lock_guard lock(state_->mutex);
    return state_->pings;
}

void FakeStatsApi::setStatus(int status) {
    std::lock_guard lock(state_->mutex);
    state_->status = status;
}

}  // namespace testsupport
