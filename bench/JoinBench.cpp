// Times the segment join beside `ffmpeg -f concat -c copy` and `cat` on the same files:
// six recorded segments of 720p (20 s each, or 200 s each with --long: 20 minutes in all).
// Every tool runs once to warm the page cache; then, in each of --rounds rounds, every tool
// runs once, in turn (who goes first moves round by round), so that a busy moment of the
// machine falls on all of them. The medians and ranges are compared. Every joined file is
// checked: its duration and its video and audio packets are those of the segments together.

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "media/MediaLibraries.h"
#include "media/SegmentJoin.h"
#include "support/MediaFileFacts.h"

namespace {

constexpr int kSegments = 6;
// The joined file's duration may differ from the segments' sum by the last frames' rounding.
constexpr double kDurationSlack = 0.2;

using testsupport::MediaFileFacts;

struct Tool {
    const char* name;
    std::string output;
    std::function<bool()> run;
    std::vector<double> ms;
};

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    bool longCase = false;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--long") == 0) longCase = true;
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(5, std::atoi(argv[i] + 9));
    }
    const double seconds = longCase ? 200 : 20;
    // FFmpeg's libraries are opened on first use, once a process: timed here, apart from the
    // joins. The copy of recordings needs none of them; the remux of other segments does.
    const double loadStart = bench::nowMs();
    if (std::string error; !media::MediaLibraries::load(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const double loadMs = bench::nowMs() - loadStart;
    bench::Scratch scratch;
    std::vector<std::string> segments;
    std::printf("making %d segments of %.0f s of 1280x720 (1000 kb/s, 15 fps)...\n", kSegments, seconds);
    for (int i = 0; i < kSegments; ++i) {
        segments.push_back(scratch.file("live_" + std::to_string(i) + ".mp4"));
        if (!bench::makeRecording(segments.back(), seconds, 1280, 720, 1000)) {
            std::fprintf(stderr, "ffmpeg could not make the segments\n");
            return 1;
        }
    }
    uintmax_t bytes = 0;
    double expectedSeconds = 0;
    MediaFileFacts::Packets expected{0, 0};
    for (const auto& segment : segments) {
        bytes += std::filesystem::file_size(segment);
        expectedSeconds += MediaFileFacts::read(segment).seconds;
        auto packets = MediaFileFacts::countPackets(segment);
        expected.video += packets.video;
        expected.audio += packets.audio;
    }
    const std::string list = scratch.file("list.txt");
    {
        std::ofstream out(list);
        for (const auto& segment : segments) out << "file '" << segment << "'\n";
    }
    const std::string joined = scratch.file("joined.mp4");
    const std::string ffmpegOut = scratch.file("ffmpeg.mp4");
    const std::string ffmpegFastOut = scratch.file("ffmpeg-faststart.mp4");
    const std::string catOut = scratch.file("cat.mp4");

    // What a joined file holds, as one line; false when it is not the segments together.
    auto check = [&](const std::string& path, std::string* line) {
        const double duration = MediaFileFacts::read(path).seconds;
        const auto packets = MediaFileFacts::countPackets(path);
        char text[200];
        std::snprintf(text, sizeof text, "%.3f s, %ld video and %ld audio packets", duration, packets.video,
                      packets.audio);
        *line = text;
        return std::fabs(duration - expectedSeconds) <= kDurationSlack && packets.video == expected.video &&
               packets.audio == expected.audio;
    };

    auto ffmpegJob = [&](const std::string& out, bool fastStart) {
        return [&, out, fastStart] {
            std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f",
                                             "concat", "-safe",        "0",         "-i",    list,       "-c", "copy"};
            if (fastStart) args.insert(args.end(), {"-movflags", "+faststart"});
            args.push_back(out);
            return bench::run(args) == 0;
        };
    };
    std::vector<std::string> catArgs = {"cat"};
    catArgs.insert(catArgs.end(), segments.begin(), segments.end());
    std::vector<Tool> tools = {
        {"SegmentJoiner (index first)",
         joined,
         [&] {
             std::atomic<bool> cancel{false};
             auto outcome = media::joinSegments(segments, joined, {}, cancel);
             if (!outcome.ok) std::fprintf(stderr, "join failed: %s\n", outcome.message.c_str());
             return outcome.ok;
         },
         {}},
        {"ffmpeg -f concat -c copy", ffmpegOut, ffmpegJob(ffmpegOut, false), {}},
        {"ffmpeg ... -movflags +faststart", ffmpegFastOut, ffmpegJob(ffmpegFastOut, true), {}},
        {"cat", catOut, [&] { return bench::run(catArgs, catOut) == 0; }, {}},
    };
    auto& ours = tools[0];

    for (auto& tool : tools) {
        if (!tool.run()) return 1;
    }
    int badJoins = 0;
    std::string joinedLine;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < tools.size(); ++i) {
            auto& tool = tools[(i + size_t(round)) % tools.size()];
            // Every tool writes a new file, as the app's join does: replacing a file costs the
            // file system a flush of the new one and the eviction of the old.
            std::filesystem::remove(tool.output);
            double start = bench::nowMs();
            if (!tool.run()) return 1;
            tool.ms.push_back(bench::nowMs() - start);
        }
        // Each timed join is checked, outside the timing.
        if (!check(joined, &joinedLine)) {
            std::fprintf(stderr, "round %d: the joined file holds %s\n", round + 1, joinedLine.c_str());
            ++badJoins;
        }
    }

    std::printf(
        "\njoin of %d x %.0f s of 720p, %.1f MB in all, %d rounds (page cache warm): medians, ranges in "
        "brackets\n",
        kSegments, seconds, double(bytes) / 1e6, rounds);
    std::printf("%-36s %24s %22s\n", "tool", "ms", "our speed");
    std::vector<double> vsFfmpeg, vsCat;
    for (auto& tool : tools) {
        std::vector<double> ratio;
        for (size_t r = 0; r < tool.ms.size(); ++r) ratio.push_back(tool.ms[r] / ours.ms[r]);
        auto ms = bench::spread(tool.ms);
        auto x = bench::spread(ratio);
        std::printf("%-36s %9.1f (%6.1f-%6.1f) %9.2fx (%.2f-%.2f)\n", tool.name, ms.median, ms.low, ms.high, x.median,
                    x.low, x.high);
        if (&tool == &tools[1]) vsFfmpeg = ratio;
        if (&tool == &tools[3]) vsCat = ratio;
    }
    std::string ffmpegLine;
    const bool ffmpegWhole = check(ffmpegOut, &ffmpegLine);
    std::printf("\nsegments together: %.3f s, %ld video and %ld audio packets\n", expectedSeconds, expected.video,
                expected.audio);
    std::printf("joined file:       %s (%s)\n", joinedLine.c_str(),
                badJoins ? "NOT the segments together" : "checked every round");
    std::printf("ffmpeg's file:     %s%s\n", ffmpegLine.c_str(), ffmpegWhole ? "" : " (differs)");
    std::printf("opening FFmpeg's libraries, once a process before its first remux: %.1f ms\n", loadMs);
    const bool met = !badJoins && bench::median(vsFfmpeg) >= 1.0 && bench::median(vsCat) >= 0.5;
    std::printf("goals: >= 1.0x ffmpeg (%s), >= 0.5x cat (%s), joined file whole (%s): %s\n",
                bench::median(vsFfmpeg) >= 1.0 ? "met" : "missed", bench::median(vsCat) >= 0.5 ? "met" : "missed",
                badJoins ? "no" : "yes", met ? "met" : "NOT met");
    return badJoins ? 1 : 0;
}
