#pragma once

#include <string>

namespace media {

// FFmpeg's text for one of its negative error codes ("Invalid data found when processing input").
std::string avErrorText(int code);

// Quiets FFmpeg's own logging to errors once per process: the media classes report
// failures themselves, in words the app chooses.
void quietFfmpegLog();

}  // namespace media
