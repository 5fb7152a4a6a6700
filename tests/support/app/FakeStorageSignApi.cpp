/*
 * Builds one sign text up front and hands that same text to every request, counting the replies
 * under the mutex shared with the route handler.
 */
#include "support/app/FakeStorageSignApi.h"

#include <nlohmann/json.hpp>

#include "QVSite/App/Hosts.h"

namespace testsupport {

FakeStorageSignApi::FakeStorageSignApi(LoopbackPlatform& platform, const S3VerifyingFront& front,
                                       const S3VerifyingFront::Credentials& credentials, std::string accountId) {
    // Dumped to text here and put in the reply as a JSON string, so a client parses twice: the
    // reply, then its "sign". It is set before the route exists and not changed afterwards, which
    // lets signText() return a reference without locking.
    state_->sign = nlohmann::json{{"endpoint", front.origin()},
                                  {"region", credentials.region},
                                  {"accessKeyId", credentials.accessKeyId},
                                  {"secretAccessKey", credentials.secretAccessKey},
                                  {"sessionToken", credentials.sessionToken},
                                  {"accountId", std::move(accountId)}}
                       .dump();
    platform.route(QVSite::Hosts::apiHost, "GET", "/live/qcloud/appSign",
                   [state = state_](const CapturedRequest&, FakeReply& reply) {
                       std::lock_guard lock(state->mutex);
                       ++state->issued;
                       reply.body = nlohmann::json{{"sign", state->sign}}.dump();
                   });
}

int FakeStorageSignApi::signsIssued() const {
    std::lock_guard lock(state_->mutex);
    return state_->issued;
}

}  // namespace testsupport
