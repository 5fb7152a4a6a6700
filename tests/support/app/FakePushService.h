#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "support/LoopbackPlatform.h"

namespace testsupport {

// The push service taught to a fake platform, on the push host and the test push host:
// device registration (POST "/api/v1/devices/device"), member binding and its removal
// (POST and DELETE "/api/v1/devices/user") and opened-notification receipts (POST
// "/api/v1/stats/inc"). Like the real service it checks every request: a JSON object
// (else 400) with the common fields and those of its endpoint (else 400), the main
// bundle's "QVPushId" as "accessId" and a "sign" that is the MD5 of the id's text, the
// bundle's "QVPushKey" and the "timestamp" (else 403). Checked requests get the
// endpoint's reply, by default 200 {"code":0,"msg":"ok"}.
class FakePushService {
public:
    explicit FakePushService(LoopbackPlatform& platform);

    // What checked requests to method and path get from now on (any thread).
    void setReply(const std::string& method, const std::string& path, int status, std::string body);

    // Requests that passed the checks, and those refused, in arrival order.
    std::vector<CapturedRequest> accepted() const;
    std::vector<CapturedRequest> refused() const;

    // The signature the service expects, computed on its own (OpenSSL's MD5, not the app's).
    static std::string signature(const std::string& accessIdText, const std::string& key, const std::string& timestamp);

private:
    struct State {
        mutable std::mutex mutex;
        std::map<std::pair<std::string, std::string>, FakeReply> replies;
        std::vector<CapturedRequest> accepted;
        std::vector<CapturedRequest> refused;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
