/*
 * Answers the member endpoint on both web hosts from one shared state, so a token added once is
 * known on either host. Each handler holds that state by shared pointer and keeps its mutex for
 * the whole reply, so tests can add members or switch replies while requests are being served. A
 * fixed reply, once set, goes before the cookie lookup until it is cleared.
 */
#include "support/app/FakePassportApi.h"

#include "QVSite/App/Hosts.h"

namespace testsupport {

FakePassportApi::FakePassportApi(LoopbackPlatform& platform) {
    for (const char* host : {QVSite::Hosts::webHost, QVSite::Hosts::testWebHost}) {
        platform.route(host, "GET", "/passport/main/api/app/users/me",
                       [state = state_](const CapturedRequest& request, FakeReply& reply) {
                           std::lock_guard lock(state->mutex);
                           if (state->fixed) {
                               reply = *state->fixed;
                               return;
                           }
                           // A request without the cookie ends at members.end() just as an unknown
                           // token does, so one check below gives both the 401.
                           auto cookie = request.cookies.find("access_token");
                           auto member = cookie == request.cookies.end() ? state->members.end()
                                                                         : state->members.find(cookie->second);
                           if (member == state->members.end()) {
                               reply.status = 401;
                               reply.body = R"({"code":401,"msg":"未登录","data":{}})";
                               return;
                           }
                           reply.body = nlohmann::json{{"code", 0},
                                                       {"msg", "ok"},
                                                       {"data", {{"user_id", member->second}, {"nick", "member"}}}}
                                            .dump();
                       });
    }
}

void FakePassportApi::addMember(const std::string& token, const std::string& userId) {
    std::lock_guard lock(state_->mutex);
    // Adding a token again replaces its user id.
    state_->members[token] = userId;
}

void FakePassportApi::setReply(int status, std::string body) {
    std::lock_guard lock(state_->mutex);
    state_->fixed = FakeReply{status, {}, std::move(body)};
}

void FakePassportApi::useMembers() {
    std::lock_guard lock(state_->mutex);
    state_->fixed.reset();
}

}  // namespace testsupport
