#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/CertificateAuthority.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace testsupport {

// One HTTP or HTTPS server on a free loopback port, answering every method and
// path through one handler on its worker threads. Connections are kept alive
// (TCP_NODELAY, a listen backlog of 128). Stops on destruction, closing the
// connections it still holds.
class FixtureServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // What the server counts; may live in memory shared with another process.
    struct Counters {
        std::atomic<unsigned long> tlsHandshakes{0};
        std::atomic<unsigned long> sessionsResumed{0};
    };
    struct Options {
        // 1: one request per connection ("Connection: close" on every reply).
        size_t requestsPerConnection = 100000;
        // Connections served at the same time.
        size_t threads = 32;
        Counters* counters = nullptr;
    };

    // Plain HTTP.
    explicit FixtureServer(Handler handler);
    FixtureServer(Handler handler, Options options);
    // HTTPS with the given certificate.
    FixtureServer(const ServerIdentity& identity, Handler handler);
    FixtureServer(const ServerIdentity& identity, Handler handler, Options options);
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    int port() const { return port_; }
    bool isTls() const { return tls_; }
    // "https://127.0.0.1:port" or "http://...".
    std::string origin() const;

    // Closes the connection a request arrived on, so no reply goes out. Call from the handler.
    static void dropConnection(const httplib::Request& request);
    // Whether the client a request came from has closed its side of the connection.
    static bool peerHasLeft(const httplib::Request& request);
    // Announces the whole body (its Content-Length), sends its first half and
    // then closes the connection. Call from the handler.
    static void breakOffMidBody(httplib::Response& response, std::string body);

private:
    void start(Handler handler);
    void closeConnections() const;

    std::unique_ptr<httplib::Server> server_;
    Options options_;
    bool tls_ = false;
    int port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stopped_{false};
    std::thread thread_;
};

}  // namespace testsupport
