/*
 * Presents memory blocks and files as one run of bytes. open() gives each piece its start in the
 * whole, read() finds the piece under offset_ and copies across piece borders, and seek() only
 * moves offset_. In-memory pieces are pointed to, not copied, so the body must outlive the
 * reading.
 */
#include "net/BodyReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace net {

BodyReader::~BodyReader() { close(); }

// Leaves failedPath_ alone, so the path survives the clean-up after a failed open().
void BodyReader::close() {
    for (auto& piece : pieces_) {
        if (piece.fd >= 0) ::close(piece.fd);
        piece.fd = -1;
    }
    pieces_.clear();
    size_ = 0;
    offset_ = 0;
}

bool BodyReader::open(const StreamedBody& body, std::string* failedPath) {
    close();
    for (const auto& source : body) {
        Piece piece;
        piece.start = size_;
        if (source.filePath) {
            piece.path = *source.filePath;
            piece.fd = ::open(piece.path.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info {};
            if (piece.fd < 0 || ::fstat(piece.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
                // This piece is not in pieces_ yet, so close() would miss its descriptor.
                if (piece.fd >= 0) ::close(piece.fd);
                failedPath_ = piece.path;
                if (failedPath) *failedPath = piece.path;
                close();
                return false;
            }
            piece.size = static_cast<uint64_t>(info.st_size);
        } else {
            piece.bytes = &source.bytes;
            piece.size = source.bytes.size();
        }
        size_ += piece.size;
        pieces_.push_back(std::move(piece));
    }
    return true;
}

bool BodyReader::read(char* into, size_t length, size_t* copied) {
    *copied = 0;
    while (length > 0 && offset_ < size_) {
        // Finds the first piece starting past the offset; the one before it holds the byte. Sizes
        // 5, 0 and 10 start at 0, 5 and 5, so offset 5 lands in the third, past the empty one.
        auto it = std::upper_bound(pieces_.begin(), pieces_.end(), offset_,
                                   [](uint64_t offset, const Piece& piece) { return offset < piece.start; });
        const Piece& piece = *(it - 1);
        uint64_t within = offset_ - piece.start;
        size_t count = static_cast<size_t>(std::min<uint64_t>(length, piece.size - within));
        if (count == 0) break;
        if (piece.bytes) {
            std::memcpy(into, piece.bytes->data() + within, count);
        } else {
            ssize_t got = ::pread(piece.fd, into, count, static_cast<off_t>(within));
            // End of file counts as failure too, since size_ was fixed at open(); a short read
            // just goes round again.
            if (got <= 0) {
                // The file shrank or broke while it was being sent.
                failedPath_ = piece.path;
                return false;
            }
            count = static_cast<size_t>(got);
        }
        into += count;
        length -= count;
        offset_ += count;
        *copied += count;
    }
    return true;
}

bool BodyReader::seek(uint64_t offset) {
    if (offset > size_) return false;
    offset_ = offset;
    return true;
}

}  // namespace net
