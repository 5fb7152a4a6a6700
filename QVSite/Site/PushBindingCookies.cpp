#include "QVSite/Site/PushBindingCookies.h"

#include "QVSite/Site/BaseViewController.h"
#include "QVSite/Services/ConfigService.h"
#include "QVSite/Site/CookieText.h"
#include "QVSite/Services/PluginService.h"
#include "foundation/Url.h"

namespace QVSite {

void PushBindingCookies::handleCookie() {
    auto screen = screen_.lock();
    if (cookieHandled || !screen) return;
    // The screen stays until the page has answered, as the answer needs its page.
    screen->webView()->evaluateJavaScript(
        PluginService::pageCookieScript,
        [screen, self = shared_from_this()](std::optional<foundation::Json> result, std::optional<web::WebError>) {
            self->handleCookieResult(result);
        });
}

void PushBindingCookies::handleCookieResult(const std::optional<foundation::Json>& result) {
    cookieHandled = true;
    auto screen = screen_.lock();
    if (!result || !screen) return;
    // Only the site's own pages speak for the member's push binding.
    auto page = foundation::Url::parse(screen->webView()->url());
    auto site = foundation::Url::parse(config_->siteUrl());
    if (!page || !site || page->host().empty() || page->host() != site->host()) return;
    if (auto cookie = CookieText(result->rawString()).pushBindingCookie()) {
        config_->bindPushToCurrentUser({{cookie->first, cookie->second}});
    } else {
        config_->unbindPushUser();
    }
}

}  // namespace QVSite
