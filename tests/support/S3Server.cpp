/*
 * Starts s3rver under node with a temporary data folder and learns its port from what it prints.
 * The constructor reads the pipe until the listening line appears, then leaves the reading to a
 * thread. Failures while waiting and the destructor both go through stop(), which ends the child,
 * joins the thread, closes the pipe and removes the folder, in that order.
 */
#include "support/S3Server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "support/IoWait.h"
#include "support/ServerProcess.h"

namespace testsupport {

std::string S3Server::installFolder() {
    if (const char* folder = std::getenv("QV_S3RVER_DIR")) return folder;
    // tests/support/S3Server.cpp -> the source tree's root.
    return (std::filesystem::path(QV_SOURCE_DIR) / "tools" / "s3rver").string();
}

S3Server::S3Server(const std::vector<std::string>& buckets) {
    const std::string script = installFolder() + "/node_modules/s3rver/bin/s3rver.js";
    if (!std::filesystem::exists(script)) {
        throw std::runtime_error("s3rver is not installed at " + installFolder() + ": run scripts/bootstrap");
    }
    const std::string node = findProgram("node");
    if (node.empty()) throw std::runtime_error("node is not installed: run scripts/bootstrap");

    // mkdtemp writes the chosen name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/qvsite-s3rver-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("s3rver: cannot make a data folder");
    folder_ = pattern;

    // Port 0: the server picks a free port and prints it.
    std::vector<std::string> args = {node,        script,   "--directory", folder_ + "/data", "--address",
                                     "127.0.0.1", "--port", "0",           "--silent"};
    for (const auto& bucket : buckets) {
        args.push_back("--configure-bucket");
        args.push_back(bucket);
    }
    int pipeFds[2];
    // Close-on-exec keeps these descriptors from leaking into other programs the tests start,
    // where an open write end would hide the end of the output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("s3rver: cannot make a pipe");
    try {
        pid_ = spawnDependentProcess(args, -1, pipeFds[1]);
    } catch (const std::exception&) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        throw std::runtime_error("s3rver: cannot start node");
    }
    ::close(pipeFds[1]);
    // The parent's write end is closed by now; if it were open, a read would never report that the
    // server has exited.
    output_ = pipeFds[0];

    // "S3rver listening on 127.0.0.1:PORT"
    const std::regex listening("listening on [^:\\s]+:([0-9]+)");
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(ioTimeoutSeconds * 1000));
    std::smatch match;
    while (!std::regex_search(log_, match, listening)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiting{output_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            // A constructor that throws gets no destructor call, so the child, pipe and folder
            // must be cleared up here.
            stop();
            throw std::runtime_error("s3rver did not start in time: " + log_);
        }
        char buffer[4096];
        ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got <= 0) {
            stop();
            throw std::runtime_error("s3rver exited: " + log_);
        }
        log_.append(buffer, static_cast<size_t>(got));
    }
    // The match holds iterators into log_, so the port is read before anything could change that
    // string.
    port_ = std::stoi(match[1].str());
    // Keep reading, so that the server never blocks on a full pipe.
    drain_ = std::thread([fd = output_] {
        char buffer[4096];
        // What is read here is thrown away; log_ keeps only the output up to the listening line.
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
    });
}

S3Server::~S3Server() { stop(); }

void S3Server::stop() {
    killAndReap(pid_);
    // The child is gone, so the drain thread sees the end of the pipe.
    if (drain_.joinable()) drain_.join();
    // Closed only after the join, since the thread reads from this descriptor until then.
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }
}

std::string S3Server::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace testsupport
