#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/CertificateAuthority.h"

namespace testsupport {

// An HTTPS server on 127.0.0.1 that offers HTTP/2 beside HTTP/1.1, as most public servers
// do: node's own server (support/http2-server.js), for the clients' connection handling
// under either protocol. GET /held is answered only once release() is called, /empty
// with 204, any other path with {"ok":true}. It notes each request's protocol version as
// it arrives. Stops on destruction.
class Http2Server {
public:
    // Throws when node is missing or the server does not start within the I/O time-out.
    explicit Http2Server(const ServerIdentity& identity);
    ~Http2Server();
    Http2Server(const Http2Server&) = delete;
    Http2Server& operator=(const Http2Server&) = delete;

    // "https://127.0.0.1:PORT".
    std::string origin() const;
    // Answers every request held at /held so far.
    void release();
    // The version ("1.1", "2.0") each request for `path` arrived with, in order.
    std::vector<std::string> versionsOf(const std::string& path) const;

private:
    void stop();

    std::string folder_;
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::string log_;
    std::thread reader_;
};

}  // namespace testsupport
