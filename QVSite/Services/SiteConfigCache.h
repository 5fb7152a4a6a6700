#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "QVSite/Services/SiteConfig.h"
#include "QVSite/Services/SiteIdentity.h"
#include "foundation/UserDefaults.h"
#include "QVSite/Services/ApiConnection.h"
#include "net/SimpleClient.h"

namespace QVSite {

// The site's theme and navigation: fetched from the public-information endpoint, the last
// reply kept in user defaults, the built configuration kept in memory for the run.
class SiteConfigCache : public std::enable_shared_from_this<SiteConfigCache> {
public:
    // User-defaults key of the whole public-information reply.
    inline static const std::string siteConfigKey = "SiteConfigString";
    // The public-information request's User-Agent and the web screens' application name.
    inline static const std::string nativeUserAgent = "QVNativeNav/1.0 DivivivodIVOdez/1.4";

    using SiteConfigCompletion = std::function<void(std::shared_ptr<const SiteConfig>)>;

    SiteConfigCache(foundation::Bundle& bundle, std::shared_ptr<ApiConnection> api, foundation::UserDefaults& defaults,
                    dispatch::MainQueue& queue, std::shared_ptr<SiteIdentity> identity);

    // Fetches the site's public information; a successful JSON reply is stored under
    // siteConfigKey and replaces the cached configuration on the main queue, where the
    // completion then runs with it. A failure (or a "data" that is not an object) keeps
    // both and the completion gets nothing. No request without "QVSiteId".
    void fetchSitePublicInfo(SiteConfigCompletion completion);
    // The current configuration, never empty: the cached one, else built from the stored
    // reply, else from "config.qv"'s "siteConfig". Main thread.
    std::shared_ptr<const SiteConfig> siteConfig();
    // Whether the "icomoon" icon font draws every item's icon; once false, false for the run.
    bool checkIconFont(const SiteConfig& config);
    // Whether url belongs to the site or its log-in pages.
    bool isSiteURL(const SiteConfig& config, const std::string& url);
    // Tests: forget the cached configuration and clear the icon-font verdict, so that the next
    // read builds the stored reply, standing for a newer configuration during a test.
    void resetSiteConfigCache();

private:
    foundation::Bundle& bundle_;
    std::shared_ptr<ApiConnection> api_;
    foundation::UserDefaults& defaults_;
    dispatch::MainQueue& queue_;
    std::shared_ptr<SiteIdentity> identity_;

    // Replaced whole on the main queue, read under the lock.
    std::mutex mutex_;
    std::shared_ptr<const SiteConfig> config_;
    std::atomic<bool> iconFontUsable_{true};
};

}  // namespace QVSite
