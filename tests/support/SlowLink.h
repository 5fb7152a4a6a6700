#pragma once

#include <chrono>
#include <string>

#include "support/LoopbackAcceptor.h"

namespace testsupport {

// A slow link in front of a server: a TCP relay on a free loopback port to one address, which
// holds back each piece the server sends for a fixed time before passing it on, in order. What
// the client sends goes on at once. Every exchange that waits for the server's answer (a stream
// opening, a TLS handshake, each step of a sign-in) then takes that much longer. Stops on
// destruction.
class SlowLink {
public:
    SlowLink(std::string address, int port, std::chrono::milliseconds delay);
    SlowLink(const SlowLink&) = delete;
    SlowLink& operator=(const SlowLink&) = delete;

    int port() const { return acceptor_.port(); }

private:
    void relay(int client);

    const std::string address_;
    const int targetPort_;
    const std::chrono::milliseconds delay_;
    LoopbackAcceptor acceptor_{"slow link", [this](int client) { relay(client); }};
};

}  // namespace testsupport
