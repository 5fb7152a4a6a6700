#include "media/Mp4SampleClaims.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "media/ReadOnlyFile.h"

namespace media {

namespace {

// Boxes whose content is more boxes, as far down as the sample tables and track runs.
bool isContainer(std::string_view type) {
    return type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl" || type == "moof" ||
           type == "traf";
}

// Reads the file through one small window: a box's header and its children's headers
// usually sit within a few hundred bytes, so a fragment costs one read rather than one
// per field.
class Window {
public:
    explicit Window(int fd) : fd_(fd) {}

    bool read(std::uint64_t at, unsigned char* into, std::size_t length) {
        if (at < start_ || at + length > start_ + filled_) {
            ssize_t got;
            do {
                got = ::pread(fd_, bytes_, sizeof bytes_, static_cast<off_t>(at));
            } while (got < 0 && errno == EINTR);
            if (got < 0) return false;
            start_ = at;
            filled_ = static_cast<std::size_t>(got);
            if (length > filled_) return false;
        }
        std::memcpy(into, bytes_ + (at - start_), length);
        return true;
    }

private:
    int fd_;
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
    unsigned char bytes_[4096];
};

class BoxWalk {
public:
    explicit BoxWalk(Window& file) : file_(file) {}

    // Sums the claims of the boxes in [begin, end); false when a read fails.
    bool walk(std::uint64_t begin, std::uint64_t end, int depth, std::uint64_t& claimed) {
        std::uint64_t at = begin;
        while (end - at >= 8) {
            std::uint64_t size = 0;
            std::string type;
            std::uint64_t header = 8;
            if (!readU32(at, size) || !readType(at + 4, type)) return false;
            if (size == 1) {
                if (end - at < 16 || !readU64(at + 8, size)) return false;
                header = 16;
            } else if (size == 0) {
                size = end - at;  // to the end of the enclosing box
            }
            // A box that does not fit is where the demuxer stops reading too.
            if (size < header || size > end - at) return true;
            const std::uint64_t body = at + header;
            const std::uint64_t bodyEnd = at + size;
            if (isContainer(type) && depth < 8) {
                if (!walk(body, bodyEnd, depth + 1, claimed)) return false;
            } else if (type == "stsz" || type == "stz2" || type == "trun") {
                // After the version and flags: stsz has the sample size first, stz2 its field size.
                const std::uint64_t countAt = body + (type == "trun" ? 4 : 8);
                std::uint64_t count = 0;
                if (countAt + 4 <= bodyEnd && readU32(countAt, count)) claimed += count;
            }
            at = bodyEnd;
        }
        return true;
    }

private:
    bool readU32(std::uint64_t at, std::uint64_t& value) {
        unsigned char bytes[4];
        if (!file_.read(at, bytes, 4)) return false;
        value = (std::uint64_t{bytes[0]} << 24) | (std::uint64_t{bytes[1]} << 16) | (std::uint64_t{bytes[2]} << 8) |
                bytes[3];
        return true;
    }
    bool readU64(std::uint64_t at, std::uint64_t& value) {
        std::uint64_t high = 0, low = 0;
        if (!readU32(at, high) || !readU32(at + 4, low)) return false;
        value = (high << 32) | low;
        return true;
    }
    bool readType(std::uint64_t at, std::string& type) {
        unsigned char bytes[4];
        if (!file_.read(at, bytes, 4)) return false;
        type.assign(reinterpret_cast<const char*>(bytes), 4);
        return true;
    }

    Window& file_;
};

}  // namespace

std::optional<std::uint64_t> mp4ClaimedSamples(const std::string& path) {
    auto file = ReadOnlyFile::open(path);
    if (!file) return std::nullopt;
    std::uint64_t claimed = 0;
    Window window(file->fd());
    BoxWalk walk(window);
    if (!walk.walk(0, file->size(), 0, claimed)) return std::nullopt;
    return claimed;
}

}  // namespace media
