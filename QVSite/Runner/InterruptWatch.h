#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <thread>

namespace dispatch {
class MainQueue;
}

namespace QVSite::Runner {

// SIGINT, SIGTERM and SIGHUP (a closed terminal), whichever thread of the process
// they reach (the web engine's libraries start threads of their own before main), are
// handed through a pipe to a thread of the watch's own: the first asks the main queue
// to end the app; one that comes while the app is ending (after the first, or after
// something else began the end) ends the process at once, by that signal. One at a time.
class InterruptWatch {
public:
    static constexpr int watchedSignals[] = {SIGINT, SIGTERM, SIGHUP};

    // `interrupted` is posted on queue.
    InterruptWatch(dispatch::MainQueue& queue, std::function<void()> interrupted);
    // Gives the signals back the actions they had.
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // The app has begun to end: the next signal ends the process at once.
    void endBegun() { ending_ = true; }

private:
    static void onSignal(int received);
    void takeSignals();
    void giveSignalsBack();
    void watch();
    [[noreturn]] static void endNow(int received);

    dispatch::MainQueue& queue_;
    std::function<void()> interrupted_;
    int pipe_[2] = {-1, -1};
    struct sigaction previous_[std::size(watchedSignals)] = {};
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

}  // namespace QVSite::Runner
