#pragma once

#include <string>

namespace testsupport {

// What a media file on disk holds, read with libavformat.
struct MediaFileFacts {
    bool readable = false;
    // The demuxer's names, e.g. "mov,mp4,m4a,3gp,3g2,mj2".
    std::string container;
    // The MP4 family's major brand ("isom", "M4A "); empty for other files.
    std::string brand;
    // Codec names ("h264", "aac"); empty when the file has no such stream.
    std::string videoCodec;
    std::string audioCodec;
    int width = 0;
    int height = 0;
    double seconds = 0;

    static MediaFileFacts read(const std::string& path);

    // The packets of the first video and first audio stream, read through to the end; -1 when
    // the file cannot be read.
    struct Packets {
        long video = -1;
        long audio = -1;
    };
    static Packets countPackets(const std::string& path);
};

}  // namespace testsupport
