#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "support/LoopbackPlatform.h"

namespace testsupport {

// The passport API's WeChat code exchange, taught to a fake platform:
// POST "/apiv1/union/app-wx-login" on the passport host with the form fields
// "code" and "site_id". A known code for the site answers the member's access
// token as the whole body (text); a missing field answers 400, an unknown
// code 401, another site 404.
class FakeWechatApi {
public:
    static constexpr const char* path = "/apiv1/union/app-wx-login";

    FakeWechatApi(LoopbackPlatform& platform, std::string siteId = "10001");

    // A code WeChat handed out, and the token it is worth (any thread).
    void acceptCode(const std::string& code, const std::string& token);
    // Overrides every reply from now on.
    void setReply(int status, std::string body);

private:
    struct State {
        std::mutex mutex;
        std::map<std::string, std::string> tokens;
        std::unique_ptr<FakeReply> override;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
