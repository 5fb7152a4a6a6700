/*
 * Carries the access token between the log-in service, the keychain, the app's cookie store and
 * the web engine's cookie jar, then sends the screen on to the page that asked. Log-in runs as a
 * chain: the service's answer is checked, the token saved, the redirect decoded, the cookies
 * copied and only then the page loaded. Logging out clears the same places before its own
 * redirect.
 */
#include "QVSite/Site/LoginMessages.h"

#include "QVSite/Site/AccessToken.h"
#include "QVSite/Site/AccessTokenCookie.h"
#include "QVSite/Site/BaseViewController.h"
#include "QVSite/Services/ConfigService.h"
#include "QVSite/Site/SiteLinks.h"
#include "dispatch/WallClock.h"
#include "foundation/Console.h"
#include "foundation/CookieStorage.h"
#include "foundation/Keychain.h"
#include "foundation/Url.h"
#include "web/WebsiteDataType.h"

namespace QVSite {

// A missing or non-text member reads as empty text and still counts as present here; only a text
// over the length limit gives none and drops the message.
void LoginMessages::handlePageMessage(PageMessage::Name name, const foundation::Json& body) {
    if (name == PageMessage::Name::wxLogin) {
        auto appId = PageMessage::keyText(body, "appid");
        auto redirect = PageMessage::keyText(body, "redirect");
        if (appId && redirect) wechatLogin(*appId, *redirect);
    } else if (name == PageMessage::Name::logout) {
        if (auto redirect = PageMessage::bodyText(body)) logout(*redirect);
    }
}

void LoginMessages::wechatLogin(const std::string& appId, const std::string& url) {
    // The service's callback holds this object weakly, so an answer that comes after the handler
    // is gone does nothing.
    std::weak_ptr<LoginMessages> weak = shared_from_this();
    config_->wechatLogin(appId, [weak, url](const std::string& message, std::optional<WechatLogin::LoginError> error) {
        if (auto self = weak.lock()) self->wechatLoginCompletion(message, error.has_value(), url);
    });
}

void LoginMessages::wechatLoginCompletion(const std::string& message, bool failed, const std::string& redirect) {
    // A token that cannot travel as one cookie value fails the log-in like any other failure.
    if (failed || !AccessTokenCookie::isAcceptableToken(message)) {
        if (!failed) foundation::Console::print("微信登录失败: the token is no cookie value");
        // A failed log-in also removes a token saved by an earlier one.
        deleteAccessToken();
        return;
    }
    writeAccessToken(message);
    auto decoded = foundation::percentDecode(redirect);
    // With a redirect that does not decode, the token stays in the keychain, but no cookie is set
    // and no page loads.
    if (!decoded) return;
    setAccessToken(message, *decoded);
}

void LoginMessages::setAccessToken(const std::string& token, const std::string& redirect) {
    auto screen = screen_.lock();
    if (!screen) return;
    const std::string siteUrl = config_->siteUrl();
    auto& storage = cookies_;
    if (auto cookie = AccessTokenCookie::make(token, siteUrl, dispatch::WallClock::now())) {
        storage.setCookie(*cookie);
    }
    // The redirect page reads the token from its own cookies, which live in the engine's jar.
    std::vector<foundation::Cookie> cookies;
    if (auto site = foundation::Url::parse(siteUrl)) cookies = storage.cookiesForUrl(*site);
    std::weak_ptr<BaseViewController> weak = screen;
    // The engine stores cookies asynchronously, so the load waits for the completion; started
    // earlier, the page could be requested without the token.
    screen->webView()->websiteDataStore().httpCookieStore().setCookies(cookies, [weak, redirect] {
        if (auto screen = weak.lock()) screen->loadURLText(redirect);
    });
}

void LoginMessages::logout(const std::string& redirect) {
    auto screen = screen_.lock();
    if (!screen) return;
    deleteAccessToken();
    const std::string siteUrl = config_->siteUrl();
    if (auto site = foundation::Url::parse(siteUrl)) cookies_.deleteCookiesForUrl(*site);
    const std::string target = SiteLinks::logoutRedirect(redirect, siteUrl);
    using web::WebsiteDataType;
    auto types = WebsiteDataType::cookies | WebsiteDataType::diskCache | WebsiteDataType::memoryCache |
                 WebsiteDataType::localStorage | WebsiteDataType::sessionStorage | WebsiteDataType::webSQLDatabases |
                 WebsiteDataType::indexedDBDatabases | WebsiteDataType::offlineWebApplicationCache;
    // The default time point is the clock's epoch, so data of these types is removed whatever its
    // age. The callbacks hold the screen and the store strongly, which keeps both until the
    // redirect has been started.
    auto store = BaseViewController::websiteDataStore();
    // The redirect loads only once the page's data is gone.
    store->removeData(types, std::chrono::system_clock::time_point{}, [screen, store, target] {
        store->removeAllCachedResponses([screen, target] { screen->loadURLText(target); });
    });
}

void LoginMessages::writeAccessToken(const std::string& token) { keychain_.save(accessTokenKey(), token); }

void LoginMessages::deleteAccessToken() { keychain_.remove(accessTokenKey()); }

}  // namespace QVSite
