/*
 * Answers questions about the site's open pages by asking each registered one in turn, and builds
 * the token and member lookups on that. withAccessToken tries the keychain, then passes the root
 * page to readPageCookies, whose script result goes through accessTokenFromCookie to the caller's
 * continuation. withCurrentUserId chains that token into the configuration service's passport
 * request. The lookups share one list of weak page references, so a page must be registered before
 * they can find it. Text rendering stands apart and uses only the screen's scale.
 */
#include "QVSite/Services/PluginService.h"

#include <memory>

#include "QVSite/App/Environment.h"
#include "QVSite/Services/ConfigService.h"
#include "QVSite/Site/AccessToken.h"
#include "QVSite/Site/CookieText.h"
#include "QVSite/Site/SitePage.h"
#include "dispatch/MainQueue.h"
#include "dispatch/Relay.h"
#include "foundation/Keychain.h"
#include "ui/controllers/Screen.h"
#include "ui/graphics/Image.h"
#include "ui/graphics/Painter.h"
#include "ui/text/Font.h"
#include "ui/views/Label.h"

namespace QVSite {

PluginService::PluginService(const Environment& environment, std::shared_ptr<ConfigService> config)
    : keychain_(environment.keychain),
      queue_(environment.mainQueue),
      screen_(environment.screen),
      config_(std::move(config)) {}

void PluginService::registerPage(std::weak_ptr<SitePage> page) {
    // Pruning here as well as in findPage keeps the list from growing with closed screens when no
    // lookup happens in between.
    std::erase_if(pages_, [](const std::weak_ptr<SitePage>& known) { return known.expired(); });
    pages_.push_back(std::move(page));
}

std::shared_ptr<SitePage> PluginService::findPage(bool (SitePage::*where)() const) {
    std::erase_if(pages_, [](const std::weak_ptr<SitePage>& known) { return known.expired(); });
    for (const auto& known : pages_) {
        // The lock keeps the page alive while it is asked, and the returned pointer does so for
        // the caller.
        auto page = known.lock();
        if (page && ((*page).*where)()) return page;
    }
    return nullptr;
}

std::string PluginService::currentPageURL() {
    auto page = findPage(&SitePage::isMainStackTop);
    return page ? page->pageURL() : "";
}

void PluginService::withAccessToken(TokenContinuation continuation) {
    if (!continuation) return;
    auto stored = keychain_.load(accessTokenKey());
    // An empty stored token counts as none, so the root page's cookie is still tried.
    if (stored && !stored->empty()) {
        continuation(*stored);
        return;
    }
    auto root = findPage(&SitePage::isMainStackRoot);
    if (!root) {
        continuation("");
        return;
    }
    readPageCookies(*root, std::move(continuation));
}

void PluginService::readPageCookies(SitePage& page, TokenContinuation continuation) {
    page.evaluatePageScript(pageCookieScript,
                            [continuation = std::move(continuation)](const std::optional<foundation::Json>& result) {
                                accessTokenFromCookie(result, continuation);
                            });
}

void PluginService::accessTokenFromCookie(const std::optional<foundation::Json>& result,
                                          const TokenContinuation& continuation) {
    // Without a script result the continuation still runs, with "", so a caller waiting for the
    // token is not left hanging.
    if (!result) {
        continuation("");
        return;
    }
    continuation(CookieText(result->rawString()).accessToken());
}

void PluginService::withCurrentUserId(std::function<void(const std::string& memberId)> continuation) {
    // The answer may come after the page's script: the services are held until then. The
    // continuation often holds a screen, which is released on the main thread with it.
    withAccessToken([config = config_, relayed = dispatch::relay(queue_, std::move(continuation))](
                        const std::string& token) { config->fetchCurrentUser(token, relayed); });
}

std::shared_ptr<ui::Image> PluginService::renderTextImage(const std::string& text, const std::string& fontName,
                                                          int size, const ui::Color& color) {
    // A negative size becomes 0, so -5 gives a 0 by 0 label and image; 40 gives 40 by 40 with a
    // 40-point font.
    const double side = size > 0 ? size : 0;
    auto label = ui::Label::create({{0, 0}, {side, side}});
    label->setFont(ui::Font::named(fontName, side).value_or(ui::Font::system(side)));
    label->setText(text);
    label->setTextColor(color);
    return ui::Image::render({side, side}, screen_.scale(), [&](ui::Painter& painter) { label->drawContent(painter); });
}

}  // namespace QVSite
