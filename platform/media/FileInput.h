#pragma once

#include <atomic>
#include <memory>
#include <string>

struct AVIOContext;

namespace media {

// A local file for a demuxer to read through a buffer of the caller's size, where FFmpeg's
// file protocol keeps 32 KB. A buffer that holds a whole movie fragment lets the demuxer move
// between the fragment's pictures and its sound without reading the file again, and reads it
// in a few large calls. Reads stop with AVERROR_EXIT once `cancel` is set.
class FileInput {
public:
    // The file opened for reading, or nullptr with the AVERROR code in `error`.
    static std::unique_ptr<FileInput> open(const std::string& path, int bufferSize, const std::atomic<bool>& cancel,
                                           int& error);
    ~FileInput();
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    // For a demuxer's `pb`; it must be closed before this input goes.
    AVIOContext* context() const { return context_; }

private:
    FileInput(int fd, const std::atomic<bool>& cancel) : fd_(fd), cancel_(cancel) {}
    static int read(void* opaque, unsigned char* buffer, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);

    const int fd_;
    const std::atomic<bool>& cancel_;
    AVIOContext* context_ = nullptr;
};

}  // namespace media
