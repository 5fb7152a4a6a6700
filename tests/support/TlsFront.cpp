/*
 * Ends TLS in front of a plain-text server on loopback: one thread accepts clients, and each
 * client gets a relay thread that does the handshake, connects to the backend and copies bytes
 * both ways. The TLS context and listener are shared by these threads and outlive them, while each
 * relay owns its own sockets. A stop flag, looked at between short polls, ends them all.
 */
#include "support/TlsFront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "support/ServerProcess.h"

namespace testsupport {

namespace {

// Also the longest an idle loop takes to notice the stop flag.
constexpr int kPollMs = 100;

}  // namespace

TlsFront::TlsFront(int backendPort, const ServerIdentity& identity) : backendPort_(backendPort) {
    context_ = SSL_CTX_new(TLS_server_method());
    if (!context_ || SSL_CTX_use_certificate(context_, identity.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context_, identity.key.get()) != 1) {
        // A constructor that throws gets no destructor call, so each failure path frees by hand
        // what was made before it.
        if (context_) SSL_CTX_free(context_);
        throw std::runtime_error("TlsFront: cannot set up TLS");
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        SSL_CTX_free(context_);
        throw std::runtime_error("TlsFront: cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because the thread uses the listener and the context at once.
    acceptor_ = std::thread([this] { acceptConnections(); });
}

TlsFront::~TlsFront() {
    stopping_ = true;
    // With the accepting thread gone, no relay can be added, so the list taken below is complete.
    // The listener and context are freed only after every thread that uses them has ended.
    acceptor_.join();
    std::vector<std::thread> relays;
    {
        std::lock_guard lock(mutex_);
        relays.swap(relays_);
    }
    for (auto& relay : relays) relay.join();
    ::close(listener_);
    SSL_CTX_free(context_);
}

void TlsFront::acceptConnections() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMs) <= 0) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard lock(mutex_);
        relays_.emplace_back([this, client] { relay(client); });
    }
}

void TlsFront::relay(int client) {
    // TLS writes to a peer that has gone fail with EPIPE here rather than end the program.
    sigset_t pipe;
    // The mask applies to this thread alone. It is needed because SSL_write, unlike sendAll, has
    // no flag to suppress the signal.
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const int noDelay = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    // A handshake that stalls cannot hold the front past its own end.
    timeval limit{1, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, client);
    int backend = -1;
    // The backend is contacted only after a successful handshake, so a client that fails it causes
    // no connection there.
    if (SSL_accept(ssl) == 1) {
        backend = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopbackAddress(backendPort_);
        if (::connect(backend, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(backend);
            backend = -1;
        }
    }
    if (backend >= 0) {
        ::setsockopt(backend, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        char buffer[16384];
        bool open = true;
        while (open && !stopping_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
            // Bytes TLS has already decrypted do not show on the socket.
            if (SSL_pending(ssl) == 0 && ::poll(fds, 2, kPollMs) <= 0) continue;
            // When decrypted bytes are pending the poll is skipped and both revents stay 0, so the
            // backend's turn waits until those bytes are drained.
            if (SSL_pending(ssl) > 0 || fds[0].revents) {
                int read = SSL_read(ssl, buffer, sizeof buffer);
                if (read > 0) {
                    open = sendAll(backend, buffer, static_cast<size_t>(read));
                } else {
                    int error = SSL_get_error(ssl, read);
                    // A read that meets the one-second limit in the middle of a TLS record reports
                    // that it wants more; the connection stays open and the loop tries again.
                    open = error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
                }
            }
            if (open && fds[1].revents) {
                ssize_t read = ::recv(backend, buffer, sizeof buffer, 0);
                // A read of 0 means that the backend has closed, which ends the relay, as does a
                // write that does not take the whole piece.
                open = read > 0 && SSL_write(ssl, buffer, static_cast<int>(read)) == read;
            }
        }
        ::close(backend);
    }
    SSL_free(ssl);
    ::close(client);
}

}  // namespace testsupport
