#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/IoWait.h"
#include "support/ProsodyServer.h"
#include "support/RtmpServer.h"
#include "support/S3Server.h"

namespace {

// While alive, SIGTERM is blocked in this thread and ignored by the process: the state
// in which the demo platform starts its servers, its signal-waiting thread holding the
// interrupts for itself.
class HeldTerminationSignal {
public:
    HeldTerminationSignal() {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &term, &mask_);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGTERM, &ignore, &action_);
    }
    ~HeldTerminationSignal() {
        sigaction(SIGTERM, &action_, nullptr);
        pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    }
    HeldTerminationSignal(const HeldTerminationSignal&) = delete;
    HeldTerminationSignal& operator=(const HeldTerminationSignal&) = delete;

private:
    sigset_t mask_;
    struct sigaction action_ = {};
};

// Whether the child ends within the I/O time-out; it is left for its fixture to reap.
bool endsInTime(pid_t pid) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::ioTimeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        siginfo_t info = {};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
        if (info.si_pid == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

// Each server the fixtures start stops on SIGTERM, whatever its starter blocks or ignores.
TEST(SpawnedServerSignals, EachServerStopsOnSigtermThoughItsStarterHoldsTheSignal) {
    struct Server {
        std::string name;
        std::function<std::shared_ptr<void>(pid_t&)> start;
    };
    const Server servers[] = {
        {"nginx",
         [](pid_t& pid) {
             auto server = std::make_shared<testsupport::RtmpServer>();
             pid = server->isRunning() ? server->pid() : -1;
             return server;
         }},
        {"s3rver",
         [](pid_t& pid) {
             auto server = std::make_shared<testsupport::S3Server>();
             pid = server->pid();
             return server;
         }},
        {"prosody",
         [](pid_t& pid) {
             auto server = std::make_shared<testsupport::ProsodyServer>();
             pid = server->pid();
             return server;
         }},
    };
    for (const auto& server : servers) {
        pid_t pid = -1;
        std::shared_ptr<void> running;
        {
            HeldTerminationSignal held;
            running = server.start(pid);
        }
        ASSERT_GT(pid, 0) << server.name << " did not start";
        ASSERT_EQ(::kill(pid, SIGTERM), 0) << server.name;
        EXPECT_TRUE(endsInTime(pid)) << server.name << " did not stop on SIGTERM";
    }
}
