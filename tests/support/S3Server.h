#pragma once

#include <sys/types.h>

#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// s3rver, the S3-compatible server from npm (pinned in tools/s3rver, installed
// by scripts/bootstrap), run by node on a free loopback port with its data in
// a temporary folder. It takes any signature; S3VerifyingFront checks them.
// Stops (and removes its data) on destruction.
class S3Server {
public:
    // Starts the server with the given buckets made; throws if it does not answer within the I/O time-out.
    explicit S3Server(const std::vector<std::string>& buckets = {"video"});
    ~S3Server();
    S3Server(const S3Server&) = delete;
    S3Server& operator=(const S3Server&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // "http://127.0.0.1:port".
    std::string origin() const;
    // The project's s3rver folder: $QV_S3RVER_DIR, else tools/s3rver in the source tree.
    static std::string installFolder();

private:
    void stop();

    std::string folder_;
    pid_t pid_ = -1;
    int output_ = -1;
    int port_ = 0;
    std::string log_;
    std::thread drain_;
};

}  // namespace testsupport
