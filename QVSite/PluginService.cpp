/*
 * Answers questions about the page on screen and the signed-in member: the navigation stack, the
 * page's URL, the access token and the member's id. The token is looked for in the keychain first
 * and then in the cookies of the stack's bottom page, so it arrives through a continuation, at
 * once or later. withCurrentUserId() builds on that lookup. renderTextImage() stands apart and
 * draws text into a picture.
 */
#include "QVSite/PluginService.h"

#include <memory>

#include "QVSite/AccessToken.h"
#include "QVSite/ConfigService.h"
#include "QVSite/CookieText.h"
#include "QVSite/QVViewController.h"
#include "QVSite/WindowExtensions.h"
#include "dispatch/MainQueue.h"
#include "foundation/Keychain.h"
#include "kits/SlideMenuController.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Painter.h"
#include "ui/Screen.h"

namespace QVSite {

PluginService& PluginService::shared() {
    static PluginService service;
    return service;
}

// A slide menu at the window's root is unwrapped to its main screen first. The result is null
// without a window or when that screen is no navigation controller.
std::shared_ptr<ui::NavigationController> PluginService::mainNavigationStack() {
    auto window = mainWindow();
    if (!window) return nullptr;
    std::shared_ptr<ui::ViewController> root = window->rootViewController();
    if (auto slide = std::dynamic_pointer_cast<kits::SlideMenuController>(root)) root = slide->mainViewController();
    return std::dynamic_pointer_cast<ui::NavigationController>(root);
}

std::string PluginService::currentPageURL() {
    auto stack = mainNavigationStack();
    if (!stack || stack->viewControllers().empty()) return "";
    // The top screen may be of another kind, which gives an empty URL just as an empty stack does.
    auto page = std::dynamic_pointer_cast<QVViewController>(stack->viewControllers().back());
    if (!page) return "";
    return page->webView()->url();
}

// A stored token is handed over before this returns; a page's cookies are handed over when its
// script answers. An empty string means no token was found.
void PluginService::withAccessToken(TokenContinuation continuation) {
    if (!continuation) return;
    auto stored = foundation::Keychain::shared().load(accessTokenKey());
    if (stored && !stored->empty()) {
        continuation(*stored);
        return;
    }
    auto stack = mainNavigationStack();
    std::shared_ptr<QVViewController> root;
    if (stack && !stack->viewControllers().empty()) {
        // The bottom page is asked here, while currentPageURL() looks at the top one.
        root = std::dynamic_pointer_cast<QVViewController>(stack->viewControllers().front());
    }
    if (!root) {
        continuation("");
        return;
    }
    readPageCookies(*root, std::move(continuation));
}

void PluginService::readPageCookies(QVViewController& page, TokenContinuation continuation) {
    // The script's error isn't read: a missing result is what leads to the empty token.
    page.webView()->evaluateJavaScript(
        pageCookieScript, [this, continuation = std::move(continuation)](std::optional<foundation::Json> result,
                                                                         std::optional<web::WebError>) {
            accessTokenFromCookie(result, continuation);
        });
}

void PluginService::accessTokenFromCookie(const std::optional<foundation::Json>& result,
                                          const TokenContinuation& continuation) {
    if (!result) {
        continuation("");
        return;
    }
    continuation(CookieText(result->rawString()).accessToken());
}

// The token may be empty and is still passed to fetchCurrentUser().
void PluginService::withCurrentUserId(std::function<void(const std::string& memberId)> continuation) {
    withAccessToken([continuation = std::move(continuation)](const std::string& token) {
        ConfigService::shared().fetchCurrentUser(token, [continuation](const std::string& memberId) {
            // The id is copied, since the reference may be gone by the time the queued block runs.
            dispatch::async([continuation, memberId] { continuation(memberId); });
        });
    });
}

std::shared_ptr<ui::Image> PluginService::renderTextImage(const std::string& text, const std::string& fontName,
                                                          int size, const ui::Color& color) {
    // A size of 24 gives a 24 by 24 picture; a negative size counts as 0.
    const double side = size > 0 ? size : 0;
    auto label = ui::Label::create({{0, 0}, {side, side}});
    // An unknown font name falls back to the system font at the same size.
    label->setFont(ui::Font::named(fontName, side).value_or(ui::Font::system(side)));
    label->setText(text);
    label->setTextColor(color);
    return ui::Image::render({side, side}, ui::Screen::main().scale(),
                             [&](ui::Painter& painter) { label->drawContent(painter); });
}

}  // namespace QVSite
