#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/LoopbackAcceptor.h"

namespace testsupport {

// An HTTP proxy on a free loopback port for the web engine: CONNECT tunnels for
// https and absolute-form requests for http. It reaches a host and port only
// where net::NetworkSettings maps them to a loopback address (the fake
// platform's connect-to table), so pages keep the platform's real host names
// and nothing leaves the machine; other destinations are refused with 502.
// Stops on destruction.
class ProxyServer {
public:
    ProxyServer() = default;
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    int port() const { return acceptor_.port(); }
    // "http://127.0.0.1:port", the form the engine's proxy setting takes.
    std::string uri() const;
    // "host:port" of every CONNECT or request the proxy was asked for, in order.
    std::vector<std::string> destinations() const;

    // Where host:port is reached, from the connect-to table; none when unmapped.
    static std::optional<std::pair<std::string, int>> mappedDestination(const std::string& host, int port);

private:
    void serve(int client);

    mutable std::mutex mutex_;
    std::vector<std::string> destinations_;
    LoopbackAcceptor acceptor_{"proxy", [this](int client) { serve(client); }};
};

}  // namespace testsupport
