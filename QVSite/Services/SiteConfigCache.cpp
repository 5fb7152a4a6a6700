/*
 * Supplies the site's theme and navigation from memory, from the last stored reply or from the
 * bundled configuration, in that order. A fetch stores a usable reply at once, then swaps the
 * configuration in memory on the main queue before its completion runs. The mutex guards only the
 * shared pointer; the configuration behind it is constant, so readers can go on using an older one
 * after a swap. The icon-font verdict is kept separately and outlives such swaps.
 */
#include "QVSite/Services/SiteConfigCache.h"

#include "QVSite/App/Hosts.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "foundation/Json.h"
#include "ui/text/Font.h"
#include "ui/text/TextUtf16.h"

namespace QVSite {

SiteConfigCache::SiteConfigCache(foundation::Bundle& bundle, std::shared_ptr<ApiConnection> api,
                                 foundation::UserDefaults& defaults, dispatch::MainQueue& queue,
                                 std::shared_ptr<SiteIdentity> identity)
    : bundle_(bundle), api_(std::move(api)), defaults_(defaults), queue_(queue), identity_(std::move(identity)) {}

void SiteConfigCache::fetchSitePublicInfo(SiteConfigCompletion completion) {
    auto siteId = bundle_.infoString("QVSiteId");
    // The completion does not run in this case.
    if (!siteId) return;
    // The web host follows the API host's choice between production and test.
    const std::string webHost = api_->host() == Hosts::apiHost ? Hosts::webHost : Hosts::testWebHost;
    net::SimpleRequest request;
    request.url = "https://" + webHost + "/site/ajax-site-public-info";
    request.query = {{"site_id", *siteId}};
    request.headers["User-Agent"] = nativeUserAgent;
    api_->client().get(std::move(request),
                       [self = shared_from_this(), completion = std::move(completion)](const net::SimpleReply& reply) {
                           // Stays null unless a usable configuration arrives; the task on the
                           // main queue takes null as failure.
                           std::shared_ptr<const SiteConfig> config;
                           if (!reply.success) {
                               foundation::Console::print(
                                   "site public info not fetched: " +
                                   (reply.error ? reply.error->description : "status " + std::to_string(reply.status)));
                           }
                           if (reply.success && reply.json) {
                               foundation::Console::print("ajax " + reply.json->rawString());
                               // A reply without a configuration object (an error object) must not replace a
                               // usable configuration, neither now nor at the next launch.
                               foundation::Json data = (*reply.json)["data"];
                               if (data.isObject()) {
                                   // The whole reply is stored, not just "data", because
                                   // siteConfig() picks "data" out of the stored text again.
                                   self->defaults_.set(siteConfigKey, reply.json->rawString());
                                   config = std::make_shared<const SiteConfig>(data);
                               }
                           }
                           // Screens read the cache and draw with the icon font on the main thread: the
                           // replacement and the font check happen there too.
                           self->queue_.post([self, config, completion] {
                               if (config) {
                                   {
                                       // The lock ends before the completion runs: a completion
                                       // that calls siteConfig() would otherwise lock the same
                                       // non-recursive mutex twice.
                                       std::lock_guard<std::mutex> lock(self->mutex_);
                                       self->config_ = config;
                                   }
                                   self->checkIconFont(*config);
                               }
                               if (completion) completion(config);
                           });
                       });
}

std::shared_ptr<const SiteConfig> SiteConfigCache::siteConfig() {
    std::shared_ptr<const SiteConfig> config;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        config = config_;
    }
    if (!config) {
        auto stored = defaults_.string(siteConfigKey);
        // The bundled text needs the same outer shape as a reply, with the configuration under
        // "data". Text that does not parse still gives a configuration, with empty texts and no
        // items.
        std::string text = stored ? *stored : identity_->readBundledConfig("siteConfig");
        auto parsed = foundation::Json::parse(text);
        auto built = std::make_shared<const SiteConfig>(parsed ? (*parsed)["data"] : foundation::Json());
        std::lock_guard<std::mutex> lock(mutex_);
        // The lock was released while the text was read and parsed, so another configuration may
        // have been put in place meanwhile. That one is kept and returned.
        if (!config_) config_ = built;
        config = config_;
    }
    checkIconFont(*config);
    return config;
}

bool SiteConfigCache::checkIconFont(const SiteConfig& config) {
    // An earlier failure answers at once, even for a configuration whose icons the font could
    // draw.
    if (!iconFontUsable_.load()) return false;
    // Without items there is nothing to draw, so the font is not even loaded and the verdict stays
    // as it is.
    if (config.navItems.empty()) return true;
    auto font = ui::Font::named("icomoon", 12);
    for (const auto& item : config.navItems) {
        // One item with an empty icon or a missing glyph is enough to reject the font for the
        // whole navigation, as is a font that cannot be loaded.
        if (item->icon.empty() || !font || !font->coversAll(ui::toUtf16(item->icon))) {
            iconFontUsable_ = false;
            return false;
        }
    }
    return true;
}

bool SiteConfigCache::isSiteURL(const SiteConfig& config, const std::string& url) {
    // siteUrl() is more than a read: while no site URL is stored, each call also starts a fetch of
    // the general settings.
    if (url == identity_->siteUrl()) return true;
    if (url.find("/auth/me") != std::string::npos) return true;
    if (url.find("/auth/api/authorization") != std::string::npos) return true;
    if (url.find(std::string("://") + Hosts::passportHost) != std::string::npos) return true;
    return config.listsItemURL(url);
}

// Only the cache's own reference is dropped, so configurations already handed out remain valid.
// The stored reply is not touched.
void SiteConfigCache::resetSiteConfigCache() {
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = nullptr;
    iconFontUsable_ = true;
}

}  // namespace QVSite
