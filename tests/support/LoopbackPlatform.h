#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/CapturedRequest.h"
#include "support/CertificateAuthority.h"
#include "support/FixtureServer.h"

namespace testsupport {

// What a route answers.
struct FakeReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType = "application/json";
};

// Servers on loopback for a given list of host names: an HTTPS and a plain HTTP
// server. While it lives, the HTTP clients reach those names (https on 443,
// http on 80) at its ports and trust its throw-away certificate authority, so
// URLs and certificate checks stay as in production. Requests are recorded in
// arrival order; routes answer by host, method and path.
class LoopbackPlatform {
public:
    using Handler = std::function<void(const CapturedRequest&, FakeReply&)>;

    explicit LoopbackPlatform(std::vector<std::string> hosts);
    virtual ~LoopbackPlatform();
    LoopbackPlatform(const LoopbackPlatform&) = delete;
    LoopbackPlatform& operator=(const LoopbackPlatform&) = delete;

    // host "" matches every host. A later route for the same key replaces the earlier one.
    void route(const std::string& host, const std::string& method, const std::string& path, Handler handler);
    void reply(const std::string& host, const std::string& method, const std::string& path, int status,
               std::string body, std::vector<std::pair<std::string, std::string>> headers = {});
    // Answers nothing and sends no data until releaseStalls() or destruction.
    void stall(const std::string& host, const std::string& method, const std::string& path);
    // Answers as the route does now, but only after releaseStalls() or destruction:
    // a slow reply, for the order of what the app sends meanwhile.
    void hold(const std::string& host, const std::string& method, const std::string& path);
    // Closes the connection without any reply.
    void drop(const std::string& host, const std::string& method, const std::string& path);
    // Releases every stalled or held request that has arrived, that is every one requests() shows.
    void releaseStalls();

    std::vector<CapturedRequest> requests() const;
    size_t requestCount() const;

    const std::vector<std::string>& hosts() const { return hosts_; }
    const CertificateAuthority& authority() const { return authority_; }
    // The HTTPS server's own certificate (PEM), for clients that trust it per host.
    const std::string& serverCertificatePem() const { return serverCertificatePem_; }
    int httpsPort() const { return https_->port(); }
    int httpPort() const { return http_->port(); }

private:
    using Key = std::tuple<std::string, std::string, std::string>;
    struct Route {
        std::shared_ptr<Handler> handler;
        // Answers only after the release that follows the request's arrival.
        bool held = false;
    };
    void handle(const httplib::Request& request, httplib::Response& response, bool tls);
    void setRoute(const Key& key, Route route);
    void waitForRelease(int arrivedInGeneration);

    std::vector<std::string> hosts_;
    CertificateAuthority authority_;
    std::string serverCertificatePem_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    int releaseGeneration_ = 0;
    std::map<Key, Route> routes_;
    std::vector<CapturedRequest> requests_;
    std::unique_ptr<FixtureServer> https_;
    std::unique_ptr<FixtureServer> http_;
};

}  // namespace testsupport
