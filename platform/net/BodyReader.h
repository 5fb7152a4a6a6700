#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/StreamedBody.h"

namespace net {

// Reads a streamed body in order for the transfer that sends it. Every file is
// opened (and its size taken) before anything goes out, so an unreadable file
// fails the call before a byte is sent. Not thread-safe: one transfer uses it.
class BodyReader {
public:
    BodyReader() = default;
    ~BodyReader();
    BodyReader(const BodyReader&) = delete;
    BodyReader& operator=(const BodyReader&) = delete;

    // Answers false, naming the path in failedPath, when a file cannot be opened.
    bool open(const StreamedBody& body, std::string* failedPath);
    uint64_t size() const { return size_; }

    // Copies up to length bytes from the current offset; 0 at the end. Answers
    // false when a file can no longer be read (the failed path is kept).
    bool read(char* into, size_t length, size_t* copied);
    // For a resend: moves the offset (from the start).
    bool seek(uint64_t offset);

    const std::string& failedPath() const { return failedPath_; }

private:
    struct Piece {
        const std::string* bytes = nullptr;
        int fd = -1;
        std::string path;
        uint64_t start = 0;
        uint64_t size = 0;
    };
    void close();

    std::vector<Piece> pieces_;
    uint64_t size_ = 0;
    uint64_t offset_ = 0;
    std::string failedPath_;
};

}  // namespace net
