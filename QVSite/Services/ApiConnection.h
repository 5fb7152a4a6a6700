#pragma once

#include <mutex>
#include <string>

#include "net/SimpleClient.h"

namespace net {
class HttpEngine;
}

namespace QVSite {

// What the configuration service's concerns share: one simple HTTP client over the
// environment's engine, and the host of the platform's application API they address, the
// production host until start-up chooses from "config.qv". Each concern holds it shared, so
// that a reply arriving after the service has gone still finds its client. The host is safe
// from any thread.
class ApiConnection {
public:
    explicit ApiConnection(net::HttpEngine& engine);
    ApiConnection(const ApiConnection&) = delete;
    ApiConnection& operator=(const ApiConnection&) = delete;

    net::SimpleClient& client() { return client_; }

    std::string host() const;
    void setHost(std::string host);

private:
    net::SimpleClient client_;
    mutable std::mutex mutex_;
    std::string host_;
};

}  // namespace QVSite
