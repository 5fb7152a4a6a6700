/*
 * Runs a node script as a child process and talks to it over two pipes: commands go to its input,
 * and a reader thread gathers its output in log_. The constructor waits for the line that
 * announces the port, and versionsOf() later searches the same log for request lines. The reader
 * and the callers share log_ under mutex_. stop() serves both the destructor and a failed start.
 */
#include "support/Http2Server.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "support/IoWait.h"
#include "support/ServerProcess.h"

namespace testsupport {

Http2Server::Http2Server(const ServerIdentity& identity) {
    const std::string node = findProgram("node");
    if (node.empty()) throw std::runtime_error("node is not installed: run scripts/bootstrap");
    folder_ = makeTemporaryFolder("qvsite-http2");
    const std::string certificate = folder_ + "/certificate.pem";
    const std::string key = folder_ + "/key.pem";
    writePem(identity, certificate, key);
    const std::string script = (std::filesystem::path(QV_SOURCE_DIR) / "tests/support/http2-server.js").string();

    // Close-on-exec keeps these ends out of other child processes; a stray copy of the output's
    // write end would keep the reader from seeing the end of the stream.
    int inputFds[2];
    int outputFds[2];
    if (::pipe2(inputFds, O_CLOEXEC) != 0) throw std::runtime_error("http2 server: cannot make a pipe");
    if (::pipe2(outputFds, O_CLOEXEC) != 0) {
        ::close(inputFds[0]);
        ::close(inputFds[1]);
        throw std::runtime_error("http2 server: cannot make a pipe");
    }
    try {
        pid_ = spawnDependentProcess({node, script, certificate, key}, inputFds[0], outputFds[1]);
    } catch (...) {
        // The members do not hold these descriptors yet, so stop() could not close them.
        for (int fd : {inputFds[0], inputFds[1], outputFds[0], outputFds[1]}) ::close(fd);
        removeFolder(folder_);
        throw;
    }
    ::close(inputFds[0]);
    ::close(outputFds[1]);
    input_ = inputFds[1];
    output_ = outputFds[0];
    // Everything the server prints is kept, and the pipe never fills.
    reader_ = std::thread([this] {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(output_, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            // A read interrupted by a signal brings no data and is simply tried again.
            if (got <= 0) continue;
            std::lock_guard lock(mutex_);
            log_.append(buffer, static_cast<size_t>(got));
        }
    });

    // The newline must be part of the match, since output can arrive in pieces: "listening 80" may
    // be the start of "listening 8080".
    const std::regex listening("listening ([0-9]+)\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(ioTimeoutSeconds);
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            std::smatch match;
            if (std::regex_search(log_, match, listening)) {
                port_ = std::stoi(match[1].str());
                return;
            }
        }
        int status = 0;
        const bool exited = ::waitpid(pid_, &status, WNOHANG) == pid_;
        if (exited) pid_ = -1;
        if (exited || std::chrono::steady_clock::now() > deadline) {
            // Joins the reader first, so the message below carries the complete output. It must
            // run before the lock is taken, because the reader needs mutex_ to finish.
            stop();
            std::lock_guard lock(mutex_);
            throw std::runtime_error("http2 server " + std::string(exited ? "exited" : "did not start") + ": " + log_);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Http2Server::~Http2Server() { stop(); }

void Http2Server::stop() {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    // The process has to end before the join below: the reader stays in read() while the output's
    // write end is open.
    killAndReap(pid_);
    // The server is gone, so the reader sees the end of its output.
    if (reader_.joinable()) reader_.join();
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
    removeFolder(folder_);
}

std::string Http2Server::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

void Http2Server::release() {
    static const char line[] = "release\n";
    // The array's terminating null is not sent: sizeof line is 9, and 8 bytes are written.
    if (::write(input_, line, sizeof line - 1) != static_cast<ssize_t>(sizeof line - 1))
        throw std::runtime_error("http2 server: cannot reach its input");
}

std::vector<std::string> Http2Server::versionsOf(const std::string& path) const {
    std::vector<std::string> versions;
    std::lock_guard lock(mutex_);
    std::istringstream lines(log_);
    std::string word, version, requested;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        // A line "request 2.0 /held" adds "2.0" when `path` is "/held"; lines with another first
        // word or fewer than three fields are skipped.
        if (fields >> word >> version >> requested && word == "request" && requested == path)
            versions.push_back(version);
    }
    return versions;
}

}  // namespace testsupport
