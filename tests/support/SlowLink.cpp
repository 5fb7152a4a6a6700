/*
 * Relays bytes between a client and the target server, one relay call per client, with a poll loop
 * as its only waiting point. Server pieces queue with a due time and go out when it comes, while
 * client bytes pass straight through unless holding is on. The hold flag, byte count and release
 * event are shared by all relays; the queues belong to each call.
 */
#include "support/SlowLink.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <deque>

#include "support/ServerProcess.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

SlowLink::Wake::Wake() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SlowLink::Wake::~Wake() { ::close(fd); }

SlowLink::SlowLink(std::string address, int port, std::chrono::milliseconds delay)
    : address_(std::move(address)), targetPort_(port), delay_(delay) {}

void SlowLink::hold() {
    // Reading resets the event counter, so a release from an earlier hold no longer wakes anyone.
    // The count is zeroed before the flag goes up, so no byte of the new hold is lost from it.
    std::uint64_t count = 0;
    [[maybe_unused]] auto read = ::read(released_.fd, &count, sizeof count);
    heldBytes_ = 0;
    holding_ = true;
}

void SlowLink::release() {
    // The flag drops before the event is written, so a relay that wakes finds holding over and
    // sends. Relays never read the event, which lets one release wake them all.
    holding_ = false;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(released_.fd, &one, sizeof one);
}

void SlowLink::relay(int client) {
    int server = connectTcp(address_, targetPort_);
    if (server >= 0) acceptor_.watch(server);
    struct Held {
        Clock::time_point due;
        std::string bytes;
    };
    std::deque<Held> held;  // the server's pieces, oldest first
    std::string fromClient;  // what the client sent while held
    bool serverDone = false;
    char chunk[16384];
    bool clientOpen = true;
    while (server >= 0 && clientOpen) {
        if (!holding_ && !fromClient.empty()) {
            if (!sendAll(server, fromClient)) break;
            fromClient.clear();
        }
        // Pass on what is due; then wait for more, or for the next piece to come due.
        while (clientOpen && !held.empty() && held.front().due <= Clock::now()) {
            clientOpen = sendAll(client, held.front().bytes);
            held.pop_front();
        }
        if (!clientOpen || (serverDone && held.empty())) break;
        int wait = -1;
        if (!held.empty()) {
            // Rounded up, so that 0.4 ms left waits 1 ms; rounding down would give 0 and spin
            // until the piece is due.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(held.front().due - Clock::now());
            wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        pollfd fds[3] = {{client, POLLIN, 0},
                         {server, static_cast<short>(serverDone ? 0 : POLLIN), 0},
                         {released_.fd, static_cast<short>(fromClient.empty() ? 0 : POLLIN), 0}};
        if (::poll(fds, 3, wait) < 0) break;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
            if (got <= 0) break;
            // After a release, new bytes still queue behind older ones that have not gone out yet,
            // which keeps the client's order.
            if (holding_ || !fromClient.empty()) {
                fromClient.append(chunk, static_cast<size_t>(got));
                if (holding_) heldBytes_ += static_cast<size_t>(got);
            } else if (!sendAll(server, chunk, static_cast<size_t>(got))) {
                break;
            }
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
