#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A listening socket on a free loopback port that hands each connection to a
// handler on a thread of its own: the accepting half of the tests' relays and
// proxies. The handler owns the client's socket and gives it back with
// `release`; sockets it opens itself (to a server upstream) it registers with
// `watch`. The destructor stops accepting, shuts every registered socket down
// so that each handler ends, and waits for them all. Declare it after whatever
// its handler uses, so that it goes first.
class LoopbackAcceptor {
public:
    using Handler = std::function<void(int client)>;

    // Throws, naming `who`, when there is no port to listen on.
    LoopbackAcceptor(const std::string& who, Handler handler);
    ~LoopbackAcceptor();
    LoopbackAcceptor(const LoopbackAcceptor&) = delete;
    LoopbackAcceptor& operator=(const LoopbackAcceptor&) = delete;

    int port() const { return port_; }
    // Registers a socket a handler opened; one registered while stopping is shut down at once.
    void watch(int fd);
    // Forgets a registered socket (the client's among them) and closes it.
    void release(int fd);

private:
    void acceptLoop();

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::set<int> open_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace testsupport
