#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace media {

// The number of samples an MP4 file's tables claim: the sample counts of its sample-size
// tables and of its fragments' track runs, summed. Every encoded picture and sound frame
// takes at least one byte of the file, so a file whose claim exceeds its size is damaged or
// hostile; the demuxer would otherwise index every claimed sample, which for a few kilobytes
// claiming millions of samples costs tens of seconds and a gigabyte. None when the file
// cannot be read.
std::optional<std::uint64_t> mp4ClaimedSamples(const std::string& path);

}  // namespace media
