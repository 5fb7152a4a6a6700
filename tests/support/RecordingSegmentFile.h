#pragma once

#include <string>

namespace testsupport {

// Writes a small H.264 + AAC MP4 segment, as the broadcast screen records one, with the
// ffmpeg program (test pattern and a tone, 160 x 120, 15 fps). False when ffmpeg fails.
bool makeRecordingSegment(const std::string& path, double seconds);

}  // namespace testsupport
