#pragma once

#include <filesystem>
#include <memory>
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
    // A lavfi video source, with its own options if any: "testsrc" by default, "color=c=red".
    std::string pattern = "testsrc";
    // The tone's pitch.
    int toneHz = 440;
    // How long the sound lasts, shorter or longer than the picture; as long as the picture when 0.
    double soundSeconds = 0;
    // A filter over the picture; the timestamps it makes are kept as they come, gaps and all.
    std::string videoFilter = {};
    // The index before the media data, as for progressive download.
    bool fastStart = false;
    // Movie fragments ("moof" boxes), as a recorder that may stop at any moment writes.
    bool fragmented = false;
    // Pictures predicted from later ones, so shown in another order than they are decoded.
    int bFrames = 0;
};

// Encodes a small H.264 + AAC MP4 with the ffmpeg program (a picture source and a sine tone, 15 fps);
// fails the test when ffmpeg does.
void makeSegment(const std::string& path, const SegmentSpec& spec = {});

// A program running beside the test (no shell), ended on destruction.
class BackgroundProgram {
public:
    explicit BackgroundProgram(const std::vector<std::string>& arguments);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;
    bool started() const { return pid_ > 0; }

private:
    int pid_ = -1;
};

// Publishes a test pattern with a tone to `url` in real time for `seconds`, with the ffmpeg program.
std::unique_ptr<BackgroundProgram> publishPattern(const std::string& url, double seconds);

// Runs a program with arguments (no shell); answers its exit status.
int runProgram(const std::vector<std::string>& arguments);

struct MediaFacts {
    bool readable = false;
    double seconds = 0;  // the longest stream's end, from its packets
    int videoPackets = 0;
    int audioPackets = 0;
    bool indexFirst = false;  // the "moov" box comes before "mdat"
    bool fragmented = false;  // holds "moof" boxes
    bool firstVideoIsKey = false;
    double firstVideoSeconds = -1;  // the first picture's time
};

// What a media file holds, read with libavformat.
MediaFacts probe(const std::string& path);

// One decoded picture: its time and the colour at its centre.
struct Picture {
    double seconds = 0;
    int red = 0, green = 0, blue = 0;
};

// One decoded block of sound: its time and its pitch, counted from its zero crossings.
struct Sound {
    double seconds = 0;
    double hz = 0;
};

// Every picture (4:2:0, as the fixtures make them) and every block of sound of a media file
// in presentation order, decoded with libavcodec; times are from the file's own timestamps.
struct DecodedMedia {
    bool readable = false;
    std::vector<Picture> pictures;
    std::vector<Sound> sounds;
};
DecodedMedia decode(const std::string& path);

void writeBytes(const std::string& path, const std::string& bytes);
std::string readBytes(const std::string& path);

}  // namespace mediatest
