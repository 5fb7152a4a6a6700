#pragma once

#include <string>

namespace media {

// Movies as a phone's camera leaves them: H.264 picture and AAC sound in MP4, shot from the
// synthetic camera and microphone.
class MovieWriter {
public:
    struct Settings {
        double seconds = 2;
        int width = 320;
        int height = 240;
        int fps = 15;
        bool frontCamera = false;
    };

    // Writes the movie to `path`. Empty on success, else what failed (no file is left then).
    static std::string write(const std::string& path, const Settings& settings);
};

}  // namespace media
