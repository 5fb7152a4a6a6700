#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QVSite/App/Environment.h"
#include "QVSite/Site/PageMessageHandler.h"

namespace QVSite {

class BaseViewController;
class ConfigService;

// "wxLogin" and "logout": the member's access token in the keychain and in the cookies of the
// app and of the web engine, and the page the screen loads once they are in place or gone.
class LoginMessages : public PageMessageHandler, public std::enable_shared_from_this<LoginMessages> {
public:
    // screen loads the pages that follow; held weakly. The token goes to the environment's
    // keychain and cookie store; the log-in and the site URL come from the configuration service.
    LoginMessages(const Environment& environment, std::shared_ptr<ConfigService> config,
                  std::weak_ptr<BaseViewController> screen)
        : keychain_(environment.keychain),
          cookies_(environment.cookies),
          config_(std::move(config)),
          screen_(std::move(screen)) {}
    static std::shared_ptr<LoginMessages> create(const Environment& environment, std::shared_ptr<ConfigService> config,
                                                 std::weak_ptr<BaseViewController> screen) {
        return std::make_shared<LoginMessages>(environment, std::move(config), std::move(screen));
    }

    void wechatLogin(const std::string& appId, const std::string& url);
    void wechatLoginCompletion(const std::string& message, bool failed, const std::string& redirect);
    void logout(const std::string& redirect);
    void setAccessToken(const std::string& token, const std::string& redirect);
    void writeAccessToken(const std::string& token);
    void deleteAccessToken();

    // PageMessageHandler: "wxLogin", "logout".
    std::vector<PageMessage::Name> pageMessages() const override {
        return {PageMessage::Name::wxLogin, PageMessage::Name::logout};
    }
    void handlePageMessage(PageMessage::Name name, const foundation::Json& body) override;

private:
    foundation::Keychain& keychain_;
    foundation::CookieStorage& cookies_;
    std::shared_ptr<ConfigService> config_;
    std::weak_ptr<BaseViewController> screen_;
};

}  // namespace QVSite
