#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/LoopbackPlatform.h"
#include "support/ProxyServer.h"
#include "web/WebViewConfiguration.h"

namespace testsupport {

// A loopback platform as the web engine sees it: pages under real host names
// over HTTPS, reached through the proxy fixture, with the fixture's certificate
// trusted per host through the engine's own API. Each fixture has a fresh
// in-memory data store, so tests share no cookies or caches. The pages in
// tests/support/pages are served at https://<any of its hosts>/pages/<name>.
class WebFixture {
public:
    // Serves the given host names; the first is host().
    explicit WebFixture(std::vector<std::string> hosts);
    // Serves the hosts of the given platform; its first host is host().
    explicit WebFixture(std::unique_ptr<LoopbackPlatform> platform);
    ~WebFixture();

    LoopbackPlatform& platform() { return *platform_; }
    ProxyServer& proxy() { return *proxy_; }
    const std::shared_ptr<web::WebsiteDataStore>& dataStore() const { return dataStore_; }
    // A fresh configuration on this fixture's data store.
    std::shared_ptr<web::WebViewConfiguration> configuration() const;

    std::string host() const;
    std::string pageUrl(const std::string& name) const;
    // Serves html at https://<host>/<path> (path starts with "/").
    void servePage(const std::string& path, const std::string& html);

private:
    std::unique_ptr<LoopbackPlatform> platform_;
    std::unique_ptr<ProxyServer> proxy_;
    std::shared_ptr<web::WebsiteDataStore> dataStore_;
};

}  // namespace testsupport
