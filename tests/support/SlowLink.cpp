#include "support/SlowLink.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>

#include "support/ServerProcess.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

SlowLink::SlowLink(std::string address, int port, std::chrono::milliseconds delay)
    : address_(std::move(address)), targetPort_(port), delay_(delay) {}

void SlowLink::relay(int client) {
    int server = connectTcp(address_, targetPort_);
    if (server >= 0) acceptor_.watch(server);
    struct Held {
        Clock::time_point due;
        std::string bytes;
    };
    std::deque<Held> held;  // the server's pieces, oldest first
    bool serverDone = false;
    char chunk[16384];
    bool clientOpen = true;
    while (server >= 0 && clientOpen) {
        // Pass on what is due; then wait for more, or for the next piece to come due.
        while (clientOpen && !held.empty() && held.front().due <= Clock::now()) {
            clientOpen = sendAll(client, held.front().bytes);
            held.pop_front();
        }
        if (!clientOpen || (serverDone && held.empty())) break;
        int wait = -1;
        if (!held.empty()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(held.front().due - Clock::now());
            wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        pollfd fds[2] = {{client, POLLIN, 0}, {server, static_cast<short>(serverDone ? 0 : POLLIN), 0}};
        if (::poll(fds, 2, wait) < 0) break;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
            if (got <= 0 || !sendAll(server, chunk, static_cast<size_t>(got))) break;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t got = ::recv(server, chunk, sizeof chunk, 0);
            if (got <= 0) {
                serverDone = true;  // what it sent before it closed still goes on, late
            } else {
                held.push_back({Clock::now() + delay_, std::string(chunk, static_cast<size_t>(got))});
            }
        }
    }
    acceptor_.release(server);
    acceptor_.release(client);
}

}  // namespace testsupport
