/*
 * Plays the log-in code exchange: the handler looks the posted code up in a map that the test
 * fills, under a mutex both sides take. The expected site is fixed at construction, while codes
 * and a forced reply can be set at any time. A forced reply skips every check on the form.
 */
#include "support/app/FakeWechatApi.h"

#include "QVSite/App/Hosts.h"

namespace testsupport {

FakeWechatApi::FakeWechatApi(LoopbackPlatform& platform, std::string siteId) {
    platform.route(QVSite::Hosts::passportHost, "POST", path,
                   [state = state_, siteId](const CapturedRequest& request, FakeReply& reply) {
                       std::lock_guard lock(state->mutex);
                       if (state->override) {
                           reply = *state->override;
                           return;
                       }
                       auto code = request.formField("code");
                       auto site = request.formField("site_id");
                       reply.contentType = "application/json";
                       if (!code || !site) {
                           reply.status = 400;
                           reply.body = R"({"msg":"code and site_id are required"})";
                       } else if (*site != siteId) {
                           // The site is judged before the code, so an unknown code sent for
                           // another site answers 404, not 401.
                           reply.status = 404;
                           reply.body = R"({"msg":"unknown site"})";
                       } else if (auto token = state->tokens.find(*code); token == state->tokens.end()) {
                           reply.status = 401;
                           reply.body = R"({"msg":"invalid code"})";
                       } else {
                           // Success replaces the JSON type set above, as the body is the bare
                           // token. The code stays in the map, so it can be exchanged again.
                           reply.contentType = "text/plain";
                           reply.body = token->second;
                       }
                   });
}

void FakeWechatApi::acceptCode(const std::string& code, const std::string& token) {
    std::lock_guard lock(state_->mutex);
    // Accepting a code again replaces its token.
    state_->tokens[code] = token;
}

void FakeWechatApi::setReply(int status, std::string body) {
    std::lock_guard lock(state_->mutex);
    state_->override = std::make_unique<FakeReply>();
    state_->override->status = status;
    state_->override->body = std::move(body);
    state_->override->contentType = "text/plain";
}

}  // namespace testsupport
