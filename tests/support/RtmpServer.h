#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace testsupport {

// The Debian nginx with its RTMP module on free loopback ports: one application "live" that
// takes published streams and plays them to any number of viewers, optionally also as HLS
// over HTTP. Configuration, pid file, logs and HLS files live in a temporary folder removed
// on destruction. nginx runs in the foreground as this process's child, dies with it, and is
// stopped (killed if it must be) on destruction; start-up never waits past the I/O time-out.
class RtmpServer {
public:
    struct Options {
        bool hls = false;
    };

    RtmpServer() : RtmpServer(Options{}) {}
    explicit RtmpServer(Options options);
    ~RtmpServer();
    RtmpServer(const RtmpServer&) = delete;
    RtmpServer& operator=(const RtmpServer&) = delete;

    // False when nginx could not be started; errorLog() then says why.
    bool isRunning() const;
    int port() const { return port_; }
    // "rtmp://127.0.0.1:<port>/live/<stream>": publish and play at the same address.
    std::string streamUrl(const std::string& stream) const;
    // "rtmp://127.0.0.1:<port>/live": the application the streams are under.
    std::string applicationUrl() const;
    // "http://127.0.0.1:<http port>/hls/<stream>.m3u8" (HLS servers only).
    std::string hlsUrl(const std::string& stream) const;
    // Where the HLS playlist of a stream appears once its first fragment is complete.
    std::filesystem::path hlsPlaylist(const std::string& stream) const;
    std::string errorLog() const;
    pid_t pid() const { return pid_; }

private:
    bool start(const Options& options);
    void stop();

    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
    int httpPort_ = 0;
};

}  // namespace testsupport
