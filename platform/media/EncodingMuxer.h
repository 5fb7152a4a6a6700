#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;

namespace media {

// A media file written from the app's own encoders: the encoders are opened here, their
// frames encoded and the packets interleaved into the file. A file that fails or is
// abandoned before finish() is removed. Not thread-safe.
class EncodingMuxer {
public:
    EncodingMuxer() = default;
    ~EncodingMuxer();
    EncodingMuxer(const EncodingMuxer&) = delete;
    EncodingMuxer& operator=(const EncodingMuxer&) = delete;

    // Sets up `path` in the container `format` ("mp4", "ipod" for M4A). Empty on success.
    std::string create(const std::string& path, const std::string& format);
    // An H.264 stream; answers its index, -1 with `error` set on failure.
    int addVideo(int width, int height, int fps, std::string& error);
    // A mono AAC stream at `sampleRate`; answers its index, -1 with `error` set on failure.
    int addAudio(int sampleRate, int bitRate, std::string& error);
    // Writes the header once every stream is added. Empty on success.
    std::string start();

    // The stream's encoder (for its frame size and time base).
    AVCodecContext* encoder(int stream) const { return encoders_.at(stream); }
    // Encodes `frame` (pts in the encoder's time base) and writes what comes out.
    std::string encode(int stream, AVFrame* frame);
    // Drains every encoder and finishes the file. Empty on success.
    std::string finish();

private:
    std::string drain(int stream);
    void abandon();

    std::string path_;
    AVFormatContext* context_ = nullptr;
    std::vector<AVCodecContext*> encoders_;
    bool started_ = false;
};

}  // namespace media
