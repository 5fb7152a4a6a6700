#pragma once

#include <string>

// FFmpeg's libraries, and the many codec libraries they need, are opened when the media
// layer first calls into them, not when the program starts: a start that only shows pages
// loads none of them. The media layer calls FFmpeg's functions as usual; this module
// defines them and forwards each to the library it opened.
namespace media::MediaLibraries {

// Opens every library once; false, with dlerror's reason, when one cannot be opened.
// The forwarded functions end the program with that reason, so entry points that can
// fail cleanly ask here first.
bool load(std::string* error = nullptr);

}  // namespace media::MediaLibraries
