#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "support/LoopbackPlatform.h"

namespace testsupport {

// The passport's member endpoint taught to a fake platform: GET
// "/passport/main/api/app/users/me" on the main and the test web host. It knows the
// member by the "access_token" cookie: a known token gets 200 with "data" → "user_id",
// any other (or none) 401 with an empty "data", as the platform answers a visitor.
class FakePassportApi {
public:
    explicit FakePassportApi(LoopbackPlatform& platform);

    // Members the passport knows (any thread).
    void addMember(const std::string& token, const std::string& userId);
    // Every request gets this reply instead, until useMembers().
    void setReply(int status, std::string body);
    void useMembers();

private:
    struct State {
        std::mutex mutex;
        std::map<std::string, std::string> members;
        std::optional<FakeReply> fixed;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
