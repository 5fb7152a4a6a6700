#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "support/CertificateAuthority.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace testsupport {

// A TLS-terminating front on a free loopback port: each connection's TLS is ended here with
// the given certificate and its bytes are relayed, both ways, to a plain TCP server on
// loopback (nginx's RTMP port, for rtmps). Stops and closes every connection on destruction.
class TlsFront {
public:
    TlsFront(int backendPort, const ServerIdentity& identity);
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    int port() const { return port_; }

private:
    void acceptConnections();
    void relay(int client);

    int backendPort_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::thread> relays_;
    std::thread acceptor_;
};

}  // namespace testsupport
