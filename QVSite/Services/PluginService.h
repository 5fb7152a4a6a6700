#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Json.h"

namespace dispatch {
class MainQueue;
}
namespace foundation {
class Keychain;
}
namespace ui {
struct Color;
class Image;
class Screen;
}  // namespace ui

namespace QVSite {

class ConfigService;
struct Environment;
class SitePage;

// Lookups that native code makes on behalf of the site's pages: the page in
// front and its URL, the member's access token (keychain first, else the root
// page's cookie) and the logged-in member's id. The site screens register
// themselves here; each lookup asks them where they stand. The app makes one at
// start-up and hands it to its screens beside the environment (AppServices).
// Main thread.
class PluginService {
public:
    // The keychain, the main queue and the screen come from the environment; the member lookup
    // goes through the configuration service.
    PluginService(const Environment& environment, std::shared_ptr<ConfigService> config);
    PluginService(const PluginService&) = delete;
    PluginService& operator=(const PluginService&) = delete;

    // The script that reads a page's cookies.
    inline static const std::string pageCookieScript = "document.cookie";

    using TokenContinuation = std::function<void(const std::string& token)>;

    // A site screen's page, held weakly: it is asked only while its screen lives.
    void registerPage(std::weak_ptr<SitePage> page);

    // The absolute URL of the page on top of the main navigation stack; "" when none.
    std::string currentPageURL();
    // Runs the continuation exactly once, on the main thread, with the token: at once
    // when the keychain holds one or there is no root page, else once the root page
    // has answered its cookie script.
    void withAccessToken(TokenContinuation continuation);
    // Runs the continuation exactly once, later, on the main queue, with the member id
    // the passport names for the token ("" for nobody or a failed request).
    void withCurrentUserId(std::function<void(const std::string& memberId)> continuation);
    void readPageCookies(SitePage& page, TokenContinuation continuation);
    static void accessTokenFromCookie(const std::optional<foundation::Json>& result,
                                      const TokenContinuation& continuation);

    // A square picture, size points wide at the screen's scale, of the text drawn by a
    // label in the named font (the default font when there is none of that name).
    std::shared_ptr<ui::Image> renderTextImage(const std::string& text, const std::string& fontName, int size,
                                               const ui::Color& color);

private:
    // The first registered page that is still there and answers yes.
    std::shared_ptr<SitePage> findPage(bool (SitePage::*where)() const);

    foundation::Keychain& keychain_;
    dispatch::MainQueue& queue_;
    const ui::Screen& screen_;
    std::shared_ptr<ConfigService> config_;
    std::vector<std::weak_ptr<SitePage>> pages_;
};

}  // namespace QVSite
