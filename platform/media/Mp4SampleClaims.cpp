#include "media/Mp4SampleClaims.h"

#include <fstream>
#include <string_view>

namespace media {

namespace {

// Boxes whose content is more boxes, as far down as the sample tables and track runs.
bool isContainer(std::string_view type) {
    return type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl" || type == "moof" ||
           type == "traf";
}

class BoxWalk {
public:
    explicit BoxWalk(std::ifstream& file) : file_(file) {}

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
    bool read(std::uint64_t at, char* into, std::streamsize length) {
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(at));
        return static_cast<bool>(file_.read(into, length));
    }
    bool readU32(std::uint64_t at, std::uint64_t& value) {
        unsigned char bytes[4];
        if (!read(at, reinterpret_cast<char*>(bytes), 4)) return false;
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
        char bytes[4];
        if (!read(at, bytes, 4)) return false;
        type.assign(bytes, 4);
        return true;
    }

    std::ifstream& file_;
};

}  // namespace

std::optional<std::uint64_t> mp4ClaimedSamples(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return std::nullopt;
    const auto size = file.tellg();
    if (size < 0) return std::nullopt;
    std::uint64_t claimed = 0;
    BoxWalk walk(file);
    if (!walk.walk(0, static_cast<std::uint64_t>(size), 0, claimed)) return std::nullopt;
    return claimed;
}

}  // namespace media
