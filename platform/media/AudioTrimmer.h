#pragma once

#include <string>

namespace media {

// Cuts a stretch out of a sound file without re-encoding: the packets from `start` to `end`
// seconds are copied into a new M4A file, their times counted from the cut's start.
class AudioTrimmer {
public:
    // Empty on success, else what failed (no destination file is left then).
    static std::string trim(const std::string& source, const std::string& destination, double start, double end);
};

}  // namespace media
