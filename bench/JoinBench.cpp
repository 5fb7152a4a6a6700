// Times the segment join beside `ffmpeg -f concat -c copy` and `cat` on the same files:
// six recorded segments of 720p (20 s each, or 200 s each with --long: 20 minutes in all).
// Every tool runs once to warm the page cache, then --runs times; the medians are compared.

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "media/SegmentRemuxer.h"

namespace {

constexpr int kSegments = 6;

template <typename Job>
double medianMs(int runs, Job job) {
    job();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double start = bench::nowMs();
        if (!job()) return -1;
        times.push_back(bench::nowMs() - start);
    }
    return bench::median(times);
}

}  // namespace

int main(int argc, char** argv) {
    bool longCase = false;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--long") == 0) longCase = true;
        if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::max(1, std::atoi(argv[i] + 7));
    }
    const double seconds = longCase ? 200 : 20;
    bench::Scratch scratch;
    std::vector<std::string> segments;
    std::printf("making %d segments of %.0f s of 1280x720 (1000 kb/s, 15 fps)...\n", kSegments, seconds);
    std::fflush(stdout);
    for (int i = 0; i < kSegments; ++i) {
        segments.push_back(scratch.file("live_" + std::to_string(i) + ".mp4"));
        if (!bench::makeRecording(segments.back(), seconds, 1280, 720, 1000)) {
            std::fprintf(stderr, "ffmpeg could not make the segments\n");
            return 1;
        }
    }
    uintmax_t bytes = 0;
    for (const auto& segment : segments) bytes += std::filesystem::file_size(segment);
    const std::string list = scratch.file("list.txt");
    {
        std::ofstream out(list);
        for (const auto& segment : segments) out << "file '" << segment << "'\n";
    }
    const std::string joined = scratch.file("joined.mp4");
    const std::string ffmpegOut = scratch.file("ffmpeg.mp4");
    const std::string ffmpegFastOut = scratch.file("ffmpeg-faststart.mp4");
    const std::string catOut = scratch.file("cat.mp4");

    double ours = medianMs(runs, [&] {
        std::atomic<bool> cancel{false};
        auto outcome = media::remuxSegments(segments, joined, {}, cancel);
        if (!outcome.ok) std::fprintf(stderr, "join failed: %s\n", outcome.message.c_str());
        return outcome.ok;
    });
    auto ffmpegJob = [&](const std::string& out, bool fastStart) {
        return [&, out, fastStart] {
            std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f",
                                             "concat", "-safe",        "0",         "-i",    list,       "-c", "copy"};
            if (fastStart) args.insert(args.end(), {"-movflags", "+faststart"});
            args.push_back(out);
            return bench::run(args) == 0;
        };
    };
    double ffmpeg = medianMs(runs, ffmpegJob(ffmpegOut, false));
    double ffmpegFast = medianMs(runs, ffmpegJob(ffmpegFastOut, true));
    std::vector<std::string> catArgs = {"cat"};
    catArgs.insert(catArgs.end(), segments.begin(), segments.end());
    double cat = medianMs(runs, [&] { return bench::run(catArgs, catOut) == 0; });
    if (ours < 0 || ffmpeg < 0 || ffmpegFast < 0 || cat < 0) return 1;

    std::printf("\njoin of %d x %.0f s of 720p, %.1f MB in all, median of %d runs (page cache warm)\n", kSegments,
                seconds, double(bytes) / 1e6, runs);
    std::printf("%-36s %10s %12s\n", "tool", "ms", "our speed");
    std::printf("%-36s %10.1f %12s\n", "SegmentJoiner (remux, index first)", ours, "1.00x");
    std::printf("%-36s %10.1f %11.2fx\n", "ffmpeg -f concat -c copy", ffmpeg, ffmpeg / ours);
    std::printf("%-36s %10.1f %11.2fx\n", "ffmpeg ... -movflags +faststart", ffmpegFast, ffmpegFast / ours);
    std::printf("%-36s %10.1f %11.2fx\n", "cat", cat, cat / ours);
    std::printf("goals: >= 1.0x ffmpeg (%s), >= 0.5x cat (%s)\n", ffmpeg / ours >= 1.0 ? "met" : "missed",
                cat / ours >= 0.5 ? "met" : "missed");
    return 0;
}
