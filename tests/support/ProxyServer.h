#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// An HTTP proxy on a free loopback port for the web engine: CONNECT tunnels for
// https and absolute-form requests for http. It reaches a host and port only
// where net::NetworkSettings maps them to a loopback address (the fake
// platform's connect-to table), so pages keep the platform's real host names
// and nothing leaves the machine; other destinations are refused with 502.
// Stops on destruction.
class ProxyServer {
public:
    ProxyServer();
    ~ProxyServer();
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:port", the form the engine's proxy setting takes.
    std::string uri() const;
    // "host:port" of every CONNECT or request the proxy was asked for, in order.
    std::vector<std::string> destinations() const;

    // Where host:port is reached, from the connect-to table; none when unmapped.
    static std::optional<std::pair<std::string, int>> mappedDestination(const std::string& host, int port);

private:
    void acceptLoop();
    void serve(int client);
    void track(int fd, bool add);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::set<int> open_;
    std::vector<std::string> destinations_;
};

}  // namespace testsupport
