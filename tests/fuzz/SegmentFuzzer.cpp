// A recording segment handed to the joiner: hostile bytes as an MP4 file, joined
// with a copy of itself the way the end screen joins a recording's segments.
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/SegmentJoin.h"

namespace {

// One folder per run, removed when the run ends.
struct Scratch {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qv-segment-fuzz-" + std::to_string(::getpid()));
    Scratch() { std::filesystem::create_directories(folder); }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const std::filesystem::path& scratch() {
    static const Scratch instance;
    return instance.folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = scratch() / "segment.mp4";
    const auto output = scratch() / "joined.mp4";
    {
        std::ofstream file(input, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::atomic<bool> cancel{false};
    auto outcome = media::joinSegments({input.string(), input.string()}, output.string(), {}, cancel);
    // A failed join leaves no output behind.
    if (!outcome.ok && std::filesystem::exists(output)) __builtin_trap();
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    return 0;
}
