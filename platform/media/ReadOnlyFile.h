#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace media {

// A file opened for reading, with its size when it was opened; closed with the object.
class ReadOnlyFile {
public:
    // None when the file cannot be opened or measured.
    static std::optional<ReadOnlyFile> open(const std::string& path);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
    ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;
    ~ReadOnlyFile();

    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }

private:
    ReadOnlyFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    int fd_;
    std::uint64_t size_;
};

}  // namespace media
