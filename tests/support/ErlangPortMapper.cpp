/*
 * Runs epmd as a child process on a loopback port, with a temporary folder that is also the Erlang
 * nodes' home. The constructor writes the cookie, picks a port, spawns the process and polls until
 * the port accepts; a failure on the way goes through the same stop() that the destructor uses.
 * Nodes reach the mapper and the cookie through the variables environment() returns.
 */
#include "support/ErlangPortMapper.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/IoWait.h"

namespace testsupport {

ErlangPortMapper::ErlangPortMapper() {
    home_ = makeTemporaryFolder("qvsite-erlang");
    try {
        // A cookie of our own, written before any node could make one.
        unsigned char bytes[20];
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("erlang fixture: no randomness");
        std::string cookie;
        // Maps each random byte to a capital letter, so the cookie is 20 plain characters: byte
        // 200 gives 200 % 26 = 18, hence 'S'.
        for (unsigned char b : bytes) cookie += static_cast<char>('A' + b % 26);
        const auto cookieFile = home_ + "/.erlang.cookie";
        std::ofstream(cookieFile) << cookie;
        ::chmod(cookieFile.c_str(), 0400);

        port_ = freeLoopbackPort();
        const int log = ::open((home_ + "/epmd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_ = spawnProcess({"epmd", "-port", std::to_string(port_), "-address", "127.0.0.1"}, log);
        ::close(log);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(ioTimeoutSeconds);
        while (!acceptsOnLoopback(port_)) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // waitpid has reaped the child, so its id must be forgotten before stop() runs:
                // the system may reuse the number.
                pid_ = -1;
                throw std::runtime_error("erlang fixture: epmd exited at start-up (is erlang-base installed?)");
            }
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("erlang fixture: epmd did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so process and folder are cleared
        // here.
        stop();
        throw;
    }
}

ErlangPortMapper::~ErlangPortMapper() { stop(); }

void ErlangPortMapper::stop() {
    stopProcessGroup(pid_, std::chrono::seconds(5));
    pid_ = -1;
    removeFolder(home_);
}

ProcessEnvironment ErlangPortMapper::environment() const {
    return {{"HOME", home_}, {"ERL_EPMD_PORT", std::to_string(port_)}, {"ERL_EPMD_ADDRESS", "127.0.0.1"}};
}

const char* ErlangPortMapper::loopbackOptions() { return "-kernel inet_dist_use_interface {127,0,0,1}"; }

}  // namespace testsupport
