#pragma once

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
// path through one handler on its worker threads. Stops on destruction.
class FixtureServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Plain HTTP.
    explicit FixtureServer(Handler handler);
    // HTTPS with the given certificate.
    FixtureServer(const ServerIdentity& identity, Handler handler);
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    int port() const { return port_; }
    bool isTls() const { return tls_; }
    // "https://127.0.0.1:port" or "http://...".
    std::string origin() const;

    // Closes the connection a request arrived on, so no reply goes out. Call from the handler.
    static void dropConnection(const httplib::Request& request);

private:
    void start(Handler handler);

    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace testsupport
