/*
 * Opens a file for reading and measures it by seeking to its end, closing the descriptor again if
 * that fails.
 */
#include "media/ReadOnlyFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace media {

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Leaves the file position at the end, so readers must give their own offsets.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0) {
        ::close(fd);
        return std::nullopt;
    }
    return ReadOnlyFile(fd, static_cast<std::uint64_t>(size));
}

ReadOnlyFile::~ReadOnlyFile() {
    // A moved-from object holds -1.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace media
