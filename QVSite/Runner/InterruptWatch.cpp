#include "QVSite/Runner/InterruptWatch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "dispatch/MainQueue.h"
#include "net/TrustBundleFile.h"

namespace QVSite::Runner {

namespace {

// The pipe's writing end, for the handler; -1 while no watch runs.
std::atomic<int> signalPipe{-1};

// The byte that asks the watcher to stop; signals are written as their numbers.
constexpr unsigned char stopByte = 0;

}  // namespace

void InterruptWatch::takeSignals() {
    for (std::size_t i = 0; i < std::size(watchedSignals); ++i) {
        sigaction(watchedSignals[i], nullptr, &previous_[i]);
        // A signal the process was started to ignore (a shell's background job and SIGINT) stays ignored.
        if (previous_[i].sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = onSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(watchedSignals[i], &action, nullptr);
    }
}

void InterruptWatch::giveSignalsBack() {
    for (std::size_t i = 0; i < std::size(watchedSignals); ++i) sigaction(watchedSignals[i], &previous_[i], nullptr);
}

InterruptWatch::InterruptWatch(dispatch::MainQueue& queue, std::function<void()> interrupted)
    : queue_(queue), interrupted_(std::move(interrupted)) {
    if (pipe2(pipe_, O_CLOEXEC) != 0) return;
    // A full pipe drops a signal rather than stopping the thread it reached.
    fcntl(pipe_[1], F_SETFL, O_NONBLOCK);
    signalPipe = pipe_[1];
    thread_ = std::thread([this] { watch(); });
    takeSignals();
}

InterruptWatch::~InterruptWatch() {
    if (thread_.joinable()) giveSignalsBack();
    signalPipe = -1;
    if (thread_.joinable()) {
        const unsigned char byte = stopByte;
        while (write(pipe_[1], &byte, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    for (int fd : pipe_) {
        if (fd >= 0) close(fd);
    }
}

void InterruptWatch::onSignal(int received) {
    // Only what a signal handler may do: one write.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(received);
    const int fd = signalPipe.load();
    if (fd >= 0) (void)!write(fd, &byte, 1);
    errno = saved;
}

void InterruptWatch::watch() {
    for (;;) {
        unsigned char byte = stopByte;
        const ssize_t got = read(pipe_[0], &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1 || byte == stopByte) return;
        if (ending_.exchange(true)) endNow(byte);
        queue_.post(interrupted_);
    }
}

void InterruptWatch::endNow(int received) {
    // The temporary files the app's own ending would have removed; nothing else of that
    // ending runs now.
    net::TrustBundleFile::removeFiles();
    // Dies of the signal, as a process that does not catch it.
    signal(received, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, received);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(received);
    std::_Exit(128 + received);
}

}  // namespace QVSite::Runner
