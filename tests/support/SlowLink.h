#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A slow link in front of a server: a TCP relay on a free loopback port to one address, which
// holds back each piece the server sends for a fixed time before passing it on, in order. What
// the client sends goes on at once. Every exchange that waits for the server's answer (a stream
// opening, a TLS handshake, each step of a sign-in) then takes that much longer. Stops on
// destruction.
class SlowLink {
public:
    SlowLink(std::string address, int port, std::chrono::milliseconds delay);
    ~SlowLink();
    SlowLink(const SlowLink&) = delete;
    SlowLink& operator=(const SlowLink&) = delete;

    int port() const { return port_; }

private:
    void acceptLoop();
    void relay(int client);

    const std::string address_;
    const int targetPort_;
    const std::chrono::milliseconds delay_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::set<int> open_;
};

}  // namespace testsupport
