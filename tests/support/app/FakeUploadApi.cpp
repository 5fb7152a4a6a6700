/*
 * Plays the upload endpoint with a route handler that reads and fills a state shared with the
 * test's calls, one mutex guarding both sides. A test first makes a token known, then lets the app
 * upload, then reads back the stored parts. A forced reply comes before all of these checks, while
 * stalling is left to the platform itself.
 */
#include "support/app/FakeUploadApi.h"

#include <nlohmann/json.hpp>

#include "QVSite/App/Hosts.h"

namespace testsupport {

FakeUploadApi::FakeUploadApi(LoopbackPlatform& platform) : platform_(platform) {
    platform.route(QVSite::Hosts::webHost, "POST", path,
                   [state = state_](const CapturedRequest& request, FakeReply& reply) {
                       std::lock_guard lock(state->mutex);
                       // While an override is set, no token is checked and no upload is recorded.
                       // It is copied, not moved, because it must serve later requests too.
                       if (state->override) {
                           reply = *state->override;
                           return;
                       }
                       auto cookie = request.cookies.find("access_token");
                       const auto* file = request.part("file");
                       // The token is judged before the part, so a request lacking both gets 401,
                       // not 400.
                       if (cookie == request.cookies.end() || !state->tokens.count(cookie->second)) {
                           reply.status = 401;
                           reply.body = R"({"msg":"请先登录"})";
                       } else if (!file) {
                           reply.status = 400;
                           reply.body = R"({"msg":"no file"})";
                       } else {
                           state->uploads.push_back(*file);
                           // The part is stored first, so the new size is its number from 1: the
                           // first upload gets /club/uploads/1.
                           reply.body = nlohmann::json{{"data", fileUrl(state->uploads.size())}}.dump();
                       }
                   });
}

void FakeUploadApi::acceptToken(const std::string& token) {
    std::lock_guard lock(state_->mutex);
    state_->tokens.insert(token);
}

void FakeUploadApi::setReply(int status, std::string body, std::string contentType) {
    std::lock_guard lock(state_->mutex);
    state_->override = std::make_unique<FakeReply>();
    state_->override->status = status;
    state_->override->body = std::move(body);
    state_->override->contentType = std::move(contentType);
}

void FakeUploadApi::stall() { platform_.stall(QVSite::Hosts::webHost, "POST", path); }

std::vector<CapturedRequest::Part> FakeUploadApi::uploads() const {
    std::lock_guard lock(state_->mutex);
    return state_->uploads;
}

std::string FakeUploadApi::fileUrl(size_t n) {
    return "https://" + std::string(QVSite::Hosts::webHost) + "/club/uploads/" + std::to_string(n);
}

}  // namespace testsupport
