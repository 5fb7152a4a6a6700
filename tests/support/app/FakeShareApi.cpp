/*
 * Serves one site's share settings on both API hosts, counting requests and checking them before
 * giving the stored reply. The routes and the setters share one locked state, so a reply changed
 * during a test applies from the next request on either host.
 */
#include "support/app/FakeShareApi.h"

#include "QVSite/App/Hosts.h"

namespace testsupport {

FakeShareApi::FakeShareApi(LoopbackPlatform& platform, std::string siteId, std::string requestToken) {
    setIds({{"weixin_id", "wx0123456789abcdef"}, {"weibo_id", "1234567890"}, {"qq_id", "1098765432"}});
    for (const char* host : {QVSite::Hosts::apiHost, QVSite::Hosts::testApiHost}) {
        platform.route(host, "GET", path(siteId),
                       [state = state_, requestToken](const CapturedRequest& request, FakeReply& reply) {
                           std::lock_guard lock(state->mutex);
                           // Counted before the checks, so refused requests are included in
                           // requestCount().
                           ++state->count;
                           // The token is checked first: a request with a wrong token and no
                           // "share" gets 403, not 400.
                           if (request.header("X-APP-Request-Token") != requestToken) {
                               reply.status = 403;
                               reply.body = R"({"msg":"bad request token"})";
                           } else if (request.queryItem("share") != "all") {
                               reply.status = 400;
                               reply.body = R"({"msg":"share=all expected"})";
                           } else {
                               reply = state->reply;
                           }
                       });
    }
}

// Going through setReply() also restores status 200 and the JSON content type after an earlier
// error reply.
void FakeShareApi::setIds(const nlohmann::json& reply) { setReply(200, reply.dump()); }

void FakeShareApi::setReply(int status, std::string body, std::string contentType) {
    std::lock_guard lock(state_->mutex);
    state_->reply.status = status;
    state_->reply.body = std::move(body);
    state_->reply.contentType = std::move(contentType);
}

size_t FakeShareApi::requestCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->count;
}

}  // namespace testsupport
