#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#include "support/LoopbackAcceptor.h"

namespace testsupport {

// A slow link in front of a server: a TCP relay on a free loopback port to one address, which
// holds back each piece the server sends for a fixed time before passing it on, in order. What
// the client sends goes on at once. Every exchange that waits for the server's answer (a stream
// opening, a TLS handshake, each step of a sign-in) then takes that much longer. What the client
// sends may also be held back until released, so that whatever else reaches the client meanwhile
// comes before the server's answer to it. Stops on destruction.
class SlowLink {
public:
    SlowLink(std::string address, int port, std::chrono::milliseconds delay);
    SlowLink(const SlowLink&) = delete;
    SlowLink& operator=(const SlowLink&) = delete;

    int port() const { return acceptor_.port(); }

    // Holds back what the client sends from now on; `release` passes it on, in order.
    void hold();
    void release();
    // How many bytes the client sent since `hold`.
    std::size_t heldBytes() const { return heldBytes_; }

private:
    void relay(int client);

    const std::string address_;
    const int targetPort_;
    const std::chrono::milliseconds delay_;
    std::atomic<bool> holding_{false};
    std::atomic<std::size_t> heldBytes_{0};
    // Readable from a release until the next hold: wakes the relays that hold something.
    struct Wake {
        Wake();
        ~Wake();
        const int fd;
    } released_;
    LoopbackAcceptor acceptor_{"slow link", [this](int client) { relay(client); }};
};

}  // namespace testsupport
