#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Small helpers the media and storage benchmarks share.
namespace bench {

inline double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs a program (no shell) with its output to `stdoutPath` when given, else discarded;
// answers its exit status (-1 when it could not run or died).
int run(const std::vector<std::string>& arguments, const std::string& stdoutPath = {});

inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(fraction * double(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

inline double median(const std::vector<double>& values) { return percentile(values, 0.5); }

// The median of a benchmark's rounds and their range, as printed beside each figure.
struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

inline Spread spread(const std::vector<double>& values) {
    if (values.empty()) return {};
    auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {median(values), *low, *high};
}

// A fresh folder under /tmp, removed with its contents on destruction.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Loopback servers run in a child process, so that their work does not share the timed process.
// `serve` runs in the child: it makes the servers and calls `ready` with their ports, which
// returns once this object goes; the servers then stop with the child.
class ForkedServers {
public:
    using Ready = std::function<void(const std::vector<int>& ports)>;
    ForkedServers(size_t portCount, const std::function<void(const Ready& ready)>& serve);
    ~ForkedServers();
    ForkedServers(const ForkedServers&) = delete;
    ForkedServers& operator=(const ForkedServers&) = delete;

    // Empty when the servers did not start.
    const std::vector<int>& ports() const { return ports_; }

private:
    pid_t child_ = -1;
    int stop_ = -1;
    std::vector<int> ports_;
};

// Makes an MP4 of `seconds` of test pattern and tone, H.264 + AAC as the recorder writes it
// (fragmented at key frames every 2 s, 15 fps), with the ffmpeg program; false if it fails.
bool makeRecording(const std::string& path, double seconds, int width, int height, int kbps);

}  // namespace bench
