#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace media {

class EncodingMuxer;
class SyntheticSource;

// A voice recording from the microphone stand-in: AAC sound in an M4A file. The caller keeps
// the time: it says how long the recording has run and the recorder encodes the microphone's
// sound up to then. Not thread-safe.
class AudioFileRecorder {
public:
    static constexpr int sampleRate = 44100;

    AudioFileRecorder();
    ~AudioFileRecorder();
    AudioFileRecorder(const AudioFileRecorder&) = delete;
    AudioFileRecorder& operator=(const AudioFileRecorder&) = delete;

    // Starts a new file at `path` (an earlier one still open is abandoned). Empty on success.
    std::string open(const std::string& path);
    bool isOpen() const { return muxer_ != nullptr; }
    // Encodes the sound until the recording holds `seconds`; a time already reached does nothing.
    std::string recordUntil(double seconds);
    // Finishes the file. Empty on success; on failure the file is gone.
    std::string close();
    // Seconds of sound recorded so far (kept after close).
    double duration() const { return double(samples_) / sampleRate; }

private:
    std::unique_ptr<EncodingMuxer> muxer_;
    std::unique_ptr<SyntheticSource> microphone_;
    int stream_ = -1;
    int64_t samples_ = 0;
};

}  // namespace media
