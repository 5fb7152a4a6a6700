/*
 * Keeps the site configuration in memory, in UserDefaults and as a bundled file, and siteConfig()
 * uses the first of these it finds. fetchSitePublicInfo replaces the first two when a reply
 * carries a data object. A mutex guards the cached pointer and the configurations are const, so a
 * caller can go on using one after a newer one takes its place. checkIconFont judges a
 * configuration when it is adopted or returned, and a failure sticks until resetSiteConfigCache.
 */
#include "QVSite/ApiHost.h"
#include "QVSite/ConfigService.h"
#include "QVSite/Hosts.h"
#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "foundation/Console.h"
#include "foundation/Json.h"
#include "foundation/UserDefaults.h"
#include "ui/Font.h"
#include "ui/TextUtf16.h"

namespace QVSite {

void ConfigService::fetchSitePublicInfo(SiteConfigCompletion completion) {
    auto siteId = foundation::Bundle::main().infoString("QVSiteId");
    if (!siteId) return;
    // The web host follows the API host's choice between production and test.
    const std::string webHost = apiHost() == Hosts::apiHost ? Hosts::webHost : Hosts::testWebHost;
    net::SimpleRequest request;
    request.url = "https://" + webHost + "/site/ajax-site-public-info";
    request.query = {{"site_id", *siteId}};
    request.headers["User-Agent"] = nativeUserAgent;
    client().get(std::move(request), [this, completion = std::move(completion)](const net::SimpleReply& reply) {
        std::shared_ptr<const SiteConfig> config;
        if (reply.success && reply.json) {
            foundation::Console::print("ajax " + reply.json->rawString());
            // A reply without a configuration object (an error object) must not replace a
            // usable configuration, neither now nor at the next launch.
            foundation::Json data = (*reply.json)["data"];
            if (data.isObject()) {
                // The whole reply is saved, not just its data member, because siteConfig() looks
                // for data again after parsing.
                foundation::UserDefaults::standard().set(siteConfigKey, reply.json->rawString());
                config = std::make_shared<const SiteConfig>(data);
            }
        }
        // Screens read the cache and draw with the icon font on the main thread: the
        // replacement and the font check happen there too.
        dispatch::MainQueue::shared().post([this, config, completion] {
            if (config) {
                {
                    // The lock is released before the completion runs; a completion that calls
                    // siteConfig() would otherwise lock the same mutex twice.
                    std::lock_guard<std::mutex> lock(siteConfigCache_.mutex);
                    siteConfigCache_.config = config;
                }
                checkIconFont(*config);
            }
            if (completion) completion(config);
        });
    });
}

std::shared_ptr<const SiteConfig> ConfigService::siteConfig() {
    std::shared_ptr<const SiteConfig> config;
    {
        std::lock_guard<std::mutex> lock(siteConfigCache_.mutex);
        config = siteConfigCache_.config;
    }
    if (!config) {
        auto stored = foundation::UserDefaults::standard().string(siteConfigKey);
        std::string text = stored ? *stored : readBundledConfig("siteConfig");
        auto parsed = foundation::Json::parse(text);
        // Text that cannot be parsed gives a configuration built from empty JSON, so the result is
        // not null.
        auto built = std::make_shared<const SiteConfig>(parsed ? (*parsed)["data"] : foundation::Json());
        std::lock_guard<std::mutex> lock(siteConfigCache_.mutex);
        // Parsing ran without the lock, so another thread may have filled the cache meanwhile. Its
        // configuration is kept and this one dropped, which also stops stored text from replacing
        // a freshly fetched one.
        if (!siteConfigCache_.config) siteConfigCache_.config = built;
        config = siteConfigCache_.config;
    }
    checkIconFont(*config);
    return config;
}

bool ConfigService::checkIconFont(const SiteConfig& config) {
    if (!siteConfigCache_.iconFontUsable.load()) return false;
    if (config.navItems.empty()) return true;
    auto font = ui::Font::named("icomoon", 12);
    for (const auto& item : config.navItems) {
        // One item with no icon, or with a character the font lacks, rules the icon font out for
        // the whole configuration; so does a missing font.
        if (item->icon.empty() || !font || !font->coversAll(ui::toUtf16(item->icon))) {
            siteConfigCache_.iconFontUsable = false;
            return false;
        }
    }
    return true;
}

bool ConfigService::isSiteURL(const SiteConfig& config, const std::string& url) {
    if (url == siteUrl()) return true;
    if (url.find("/auth/me") != std::string::npos) return true;
    if (url.find("/auth/api/authorization") != std::string::npos) return true;
    if (url.find(std::string("://") + Hosts::passportHost) != std::string::npos) return true;
    for (const auto& item : config.navItems) {
        // Links are compared as whole strings, so a link ending in /news does not match the same
        // address with /news/.
        if (item->link == url) return true;
    }
    return false;
}

void ConfigService::resetSiteConfigCache() {
    std::lock_guard<std::mutex> lock(siteConfigCache_.mutex);
    // The next siteConfig() call reads the stored or bundled text again, and the font is given a
    // new chance.
    siteConfigCache_.config = nullptr;
    siteConfigCache_.iconFontUsable = true;
}

}  // namespace QVSite
