#include "support/SlowLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <stdexcept>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

bool sendAll(int fd, const std::string& data) {
    size_t at = 0;
    while (at < data.size()) {
        ssize_t sent = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        at += static_cast<size_t>(sent);
    }
    return true;
}

int connectTo(const std::string& address, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

SlowLink::SlowLink(std::string address, int port, std::chrono::milliseconds delay)
    : address_(std::move(address)), targetPort_(port), delay_(delay) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("slow link: no socket");
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        ::close(listener_);
        throw std::runtime_error("slow link: cannot listen on loopback");
    }
    port_ = ntohs(at.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

SlowLink::~SlowLink() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    for (auto& worker : workers) worker.join();
}

void SlowLink::acceptLoop() {
    for (;;) {
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (stopping_) return;
            continue;
        }
        std::lock_guard lock(mutex_);
        open_.insert(client);
        workers_.emplace_back([this, client] { relay(client); });
    }
}

void SlowLink::relay(int client) {
    int server = connectTo(address_, targetPort_);
    {
        std::lock_guard lock(mutex_);
        if (server >= 0) open_.insert(server);
        if (stopping_ && server >= 0) ::shutdown(server, SHUT_RDWR);
    }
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
            if (got <= 0 || !sendAll(server, std::string(chunk, static_cast<size_t>(got)))) break;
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
    std::lock_guard lock(mutex_);
    for (int fd : {client, server}) {
        if (fd < 0) continue;
        open_.erase(fd);
        ::close(fd);
    }
}

}  // namespace testsupport
