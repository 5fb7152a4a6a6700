#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mediatest {

// A folder of its own for one test, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

struct SegmentSpec {
    double seconds = 1.0;
    int width = 160;
    int height = 120;
    // A lavfi video source, "testsrc" by default.
    std::string pattern = "testsrc";
    // The index before the media data, as for progressive download.
    bool fastStart = false;
};

// Encodes a small H.264 + AAC MP4 with the ffmpeg program (test pattern and a sine tone, 15 fps);
// fails the test when ffmpeg does.
void makeSegment(const std::string& path, const SegmentSpec& spec = {});

// Runs a program with arguments (no shell); answers its exit status.
int runProgram(const std::vector<std::string>& arguments);

struct MediaFacts {
    bool readable = false;
    double seconds = 0;  // the longest stream's end, from its packets
    int videoPackets = 0;
    int audioPackets = 0;
    bool indexFirst = false;  // the "moov" box comes before "mdat"
};

// What a media file holds, read with libavformat.
MediaFacts probe(const std::string& path);

void writeBytes(const std::string& path, const std::string& bytes);
std::string readBytes(const std::string& path);

}  // namespace mediatest
