#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "kits/ShareKit.h"
#include "QVSite/Services/ApiConnection.h"
#include "net/SimpleClient.h"

namespace QVSite {

// The member's log-in with WeChat: the authorisation through the share kit, and the exchange
// of its code for the site's access token at the passport.
class WechatLogin : public std::enable_shared_from_this<WechatLogin> {
public:
    // The error of a failed WeChat log-in: always an empty domain and code 0, so
    // callers tell success from failure only by its presence.
    struct LoginError {
        std::string domain;
        int code = 0;
    };
    // On success the message is the access token and there is no error.
    using WechatLoginCompletion = std::function<void(const std::string& message, std::optional<LoginError> error)>;

    WechatLogin(foundation::Bundle& bundle, std::shared_ptr<ApiConnection> api, dispatch::MainQueue& queue,
                kits::ShareKit& shareKit);

    // Logs the member in with WeChat for the page's application id: checks it against the app's
    // first URL scheme, registers it with the share kit, asks WeChat for an authorisation code and
    // exchanges that for the access token. The completion runs at most once, always on the main
    // queue (directly, before this returns, on a scheme mismatch); never without "QVSiteId".
    void wechatLogin(const std::string& appId, WechatLoginCompletion completion);
    // Exchanges an authorisation code with the production passport host; the completion runs on
    // the main queue. An empty or blank reply body is a failure, never an empty token.
    void wechatServerLogin(const std::string& code, const std::string& siteId, WechatLoginCompletion completion);
    // The first of the bundle's URL schemes; "" when its Info.plist names none.
    static std::string firstURLScheme(foundation::Bundle& bundle);

private:
    foundation::Bundle& bundle_;
    std::shared_ptr<ApiConnection> api_;
    dispatch::MainQueue& queue_;
    kits::ShareKit& shareKit_;
};

}  // namespace QVSite
