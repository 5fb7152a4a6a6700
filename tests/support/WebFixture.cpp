/*
 * Builds a private web for tests of the engine: a loopback platform answers the requests, a proxy
 * carries the engine's traffic to it, and an in-memory data store holds the proxy and certificate
 * settings. The platform has to exist first, because its hosts and certificate go into the data
 * store. Page files are read once, at construction, and served from memory. Configurations handed
 * out later share the one data store, and with it those settings.
 */
#include "support/WebFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

std::string readPage(const std::string& name) {
    std::filesystem::path folder = std::filesystem::path(QV_SOURCE_DIR) / "tests" / "support" / "pages";
    // Binary mode keeps the page's bytes as they are in the file.
    std::ifstream file(folder / name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

WebFixture::WebFixture(std::vector<std::string> hosts)
    : WebFixture(std::make_unique<LoopbackPlatform>(std::move(hosts))) {}

WebFixture::WebFixture(std::unique_ptr<LoopbackPlatform> platform)
    : platform_(std::move(platform)),
      proxy_(std::make_unique<ProxyServer>()),
      dataStore_(web::WebsiteDataStore::nonPersistentDataStore()) {
    // Loopback addresses are reached directly, so a refused port stays a refused port;
    // names under the reserved .invalid domain go to the system's resolver, which
    // never finds them.
    dataStore_->setHttpProxy(proxy_->uri(), {"127.0.0.1", "localhost", ".invalid"});
    dataStore_->allowCertificateForHosts(platform_->serverCertificatePem(), platform_->hosts());
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(QV_SOURCE_DIR) / "tests" / "support" / "pages")) {
        std::string name = entry.path().filename().string();
        std::string html = readPage(name);
        // The handler outlives this turn of the loop, so it captures its own copy of the text.
        platform_->route("", "GET", "/pages/" + name, [html](const CapturedRequest&, FakeReply& reply) {
            reply.body = html;
            reply.contentType = "text/html; charset=utf-8";
        });
    }
}

WebFixture::~WebFixture() = default;

std::shared_ptr<web::WebViewConfiguration> WebFixture::configuration() const {
    auto configuration = web::WebViewConfiguration::create();
    configuration->websiteDataStore = dataStore_;
    return configuration;
}

// An empty host list gives an empty string, because front() on an empty vector is undefined.
std::string WebFixture::host() const { return platform_->hosts().empty() ? std::string() : platform_->hosts().front(); }

std::string WebFixture::pageUrl(const std::string& name) const { return "https://" + host() + "/pages/" + name; }

void WebFixture::servePage(const std::string& path, const std::string& html) {
    platform_->route("", "GET", path, [html](const CapturedRequest&, FakeReply& reply) {
        reply.body = html;
        reply.contentType = "text/html; charset=utf-8";
    });
}

}  // namespace testsupport
