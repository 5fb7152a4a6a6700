#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace QVSite {

// Names and lengths of the broadcast's local recording segments.
namespace RecordingSegments {

// A stream name that may become part of a file name: 1 to 128 of A-Z, a-z, 0-9, "_" and "-".
// Anything else (a slash, "..", a NUL) could lead the file out of the folder.
bool isSafeStreamName(const std::string& streamName);

// "<folder>/<streamName><number>.mp4"; none for a stream name that is not safe.
std::optional<std::string> segmentPath(const std::filesystem::path& folder, const std::string& streamName,
                                       std::size_t number);

// The whole seconds of a recorded length, the fraction dropped; 0 for a negative or
// non-finite length, the largest count for one beyond it.
std::int64_t wholeSeconds(double seconds);

}  // namespace RecordingSegments

}  // namespace QVSite
