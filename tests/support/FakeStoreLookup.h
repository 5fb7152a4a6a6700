#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "support/LoopbackPlatform.h"

namespace testsupport {

// The app store's version lookup for the update prompt, on its own host (give
// host to the loopback platform as one of its hosts): GET "/app/lookup" answers
// {"version": ..., "url": ...}.
class FakeStoreLookup {
public:
    static constexpr const char* host = "store.quovanta.example";
    static constexpr const char* path = "/app/lookup";
    static std::string lookupUrl() { return std::string("https://") + host + path + "?site=10001"; }
    static std::string storeUrl() { return std::string("https://") + host + "/app/10001"; }

    FakeStoreLookup(LoopbackPlatform& platform, std::string version);

    void setVersion(std::string version);
    void setReply(int status, std::string body);

private:
    struct State {
        std::mutex mutex;
        FakeReply reply;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
