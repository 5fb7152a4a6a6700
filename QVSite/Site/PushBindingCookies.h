#pragma once

#include <memory>
#include <optional>

#include "foundation/Json.h"

namespace QVSite {

class BaseViewController;
class ConfigService;

// The push binding a site page speaks for: the page's cookies, read once per screen, bind
// the device's push token to the member they name, or unbind it when they name none.
class PushBindingCookies : public std::enable_shared_from_this<PushBindingCookies> {
public:
    // screen shows the pages whose cookies are read; held weakly. The binding goes through
    // the configuration service.
    PushBindingCookies(std::shared_ptr<ConfigService> config, std::weak_ptr<BaseViewController> screen)
        : config_(std::move(config)), screen_(std::move(screen)) {}
    static std::shared_ptr<PushBindingCookies> create(std::shared_ptr<ConfigService> config,
                                                      std::weak_ptr<BaseViewController> screen) {
        return std::make_shared<PushBindingCookies>(std::move(config), std::move(screen));
    }

    // True once a page's cookies have been read.
    bool cookieHandled = false;

    // Reads the cookies of the page on show, unless a page's were read already.
    void handleCookie();
    void handleCookieResult(const std::optional<foundation::Json>& result);

private:
    std::shared_ptr<ConfigService> config_;
    std::weak_ptr<BaseViewController> screen_;
};

}  // namespace QVSite
