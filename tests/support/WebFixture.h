#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/FakePlatform.h"
#include "support/ProxyServer.h"
#include "web/WebViewConfiguration.h"

namespace testsupport {

// The fake platform as the web engine sees it: pages under the platform's real
// host names over HTTPS, reached through the proxy fixture, with the fixture's
// certificate trusted per host through the engine's own API. Each fixture has a
// fresh in-memory data store, so tests share no cookies or caches. The pages in
// tests/support/pages are served at https://<webHost>/pages/<name>.
class WebFixture {
public:
    // The platform also answers for the extra hosts given.
    explicit WebFixture(std::vector<std::string> extraHosts = {});
    ~WebFixture();

    FakePlatform& platform() { return *platform_; }
    ProxyServer& proxy() { return *proxy_; }
    const std::shared_ptr<web::WebsiteDataStore>& dataStore() const { return dataStore_; }
    // A fresh configuration on this fixture's data store.
    std::shared_ptr<web::WebViewConfiguration> configuration() const;

    static std::string host();
    static std::string pageUrl(const std::string& name);
    // Serves html at https://<host>/<path> (path starts with "/").
    void servePage(const std::string& path, const std::string& html);

private:
    std::unique_ptr<FakePlatform> platform_;
    std::unique_ptr<ProxyServer> proxy_;
    std::shared_ptr<web::WebsiteDataStore> dataStore_;
};

}  // namespace testsupport
