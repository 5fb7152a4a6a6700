/*
 * Accepts connections on one thread and runs the handler for each on a new thread. The set open_
 * holds the sockets that shutdown must wake, and mutex_ guards it together with the list of
 * workers.
 */
#include "support/LoopbackAcceptor.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "support/ServerProcess.h"

namespace testsupport {

LoopbackAcceptor::LoopbackAcceptor(const std::string& who, Handler handler) : handler_(std::move(handler)) {
    listener_ = listenOnLoopback(port_, who);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackAcceptor::~LoopbackAcceptor() {
    // Set before the shutdown, so that the accept loop takes its failed accept as the signal to
    // end.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        // The threads are joined outside the lock, because a handler needs mutex_ in release()
        // before it can finish.
        workers.swap(workers_);
    }
    for (auto& worker : workers) worker.join();
}

void LoopbackAcceptor::acceptLoop() {
    for (;;) {
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (stopping_) return;
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(client);
            return;
        }
        open_.insert(client);
        workers_.emplace_back([this, client] { handler_(client); });
    }
}

void LoopbackAcceptor::watch(int fd) {
    std::lock_guard lock(mutex_);
    if (stopping_) ::shutdown(fd, SHUT_RDWR);
    open_.insert(fd);
}

void LoopbackAcceptor::release(int fd) {
    if (fd < 0) return;
    std::lock_guard lock(mutex_);
    // Erased and closed under one lock, so the destructor cannot shut down a reused descriptor
    // number.
    open_.erase(fd);
    ::close(fd);
}

}  // namespace testsupport
