/*
 * Turns the tables of a fragmented MP4 into one flat description per track, for a joiner that
 * copies the media bytes itself. The top-level boxes are walked in file order: the index sets up
 * the tracks and their defaults, and each fragment after it appends samples and runs to them. Box
 * bodies are parsed through a bounds-checked cursor, nested boxes through callbacks whose false
 * stops the walk and travels up until the whole read gives none. Parsing state is shared in one
 * single-use reader, so tracks must be known before a fragment refers to them. Sizes, counts and
 * times are checked against the file size or fixed limits before they are relied on.
 */
#include "media/FragmentedMp4.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>

#include "media/ReadOnlyFile.h"

namespace media {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Timestamps beyond this (in ticks and in microseconds) could overflow the joiner's sums;
// such files go the general way, which refuses them.
constexpr std::int64_t kTimestampLimit = std::int64_t(1) << 50;
// An index or a fragment's tables larger than this are not a recording's.
constexpr std::uint64_t kLargestIndex = 64 * 1024 * 1024;
// The smallest encoded sample (a sound frame of silence) takes a few bytes; a file whose
// tables claim more than one sample per this many bytes is not a recording.
constexpr std::uint64_t kSmallestSample = 4;
// A track header's fields after the duration, in either version.
constexpr std::size_t kHeaderTail = 60;

// Big-endian fields of a box's body; reads past the end yield zeros and clear `ok`.
class Fields {
public:
    Fields(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Failure sticks: once `ok` is false, later reads give 0 as well, so a caller can read several
    // fields and test `ok` once at the end. It must still test it where 0 is an acceptable value.
    std::uint64_t read(int bytes) {
        if (!ok || size_ - at_ < std::size_t(bytes)) {
            ok = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value = (value << 8) | data_[at_++];
        return value;
    }
    std::uint32_t u32() { return static_cast<std::uint32_t>(read(4)); }
    void skip(std::size_t bytes) {
        // `at_` stays at or below `size_`, even after a failed skip, which moves it to the end.
        // The unsigned `size_ - at_` here and in the other methods relies on that.
        if (size_ - at_ < bytes) ok = false;
        at_ = ok ? at_ + bytes : size_;
    }
    std::size_t remaining() const { return size_ - at_; }

    bool ok = true;

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A view into a buffer owned elsewhere, so it must not outlive that buffer; `copy` gives bytes
// that may be kept. `size` counts the header too, and `body` relies on `header` being no larger
// than `size`.
struct Box {
    std::string_view type;
    const std::uint8_t* whole;
    std::size_t size;
    std::size_t header;
    Fields body() const { return Fields(whole + header, size - header); }
    Bytes copy() const { return Bytes(whole, whole + size); }
};

// Calls `visit` for each box in `data`; false when one does not fit or `visit` says so.
bool forEachBox(const std::uint8_t* data, std::size_t size, const std::function<bool(const Box&)>& visit) {
    std::size_t at = 0;
    while (size - at >= 8) {
        Fields header(data + at, size - at);
        std::uint64_t boxSize = header.u32();
        std::size_t headerSize = 8;
        header.skip(4);
        // A 32-bit size of 1 means the real size follows the type as 64 bits, making the header 16
        // bytes; 0 means the box runs to the end of `data`.
        if (boxSize == 1) {
            boxSize = header.read(8);
            headerSize = 16;
        } else if (boxSize == 0) {
            boxSize = size - at;
        }
        // A size below the header's would make the body length wrap around. A box with size field
        // 4, for example, is refused because its header alone takes 8 bytes.
        if (!header.ok || boxSize < headerSize || boxSize > size - at) return false;
        Box box{std::string_view(reinterpret_cast<const char*>(data + at + 4), 4), data + at, std::size_t(boxSize),
                headerSize};
        if (!visit(box)) return false;
        at += boxSize;
    }
    // One to seven stray bytes after the last box cannot form a header, so they fail the walk.
    return at == size;
}

// Suits boxes whose body is nothing but other boxes. One with fields of its own before its
// children would have those fields taken for a box header.
bool forEachChild(const Box& box, const std::function<bool(const Box&)>& visit) {
    return forEachBox(box.whole + box.header, box.size - box.header, visit);
}

// A track's defaults for its fragments' samples.
struct TrackDefaults {
    std::uint32_t descriptionIndex = 1, duration = 0, size = 0, flags = 0;
};

constexpr std::uint32_t kNonSyncSample = 0x10000;

// Serves one `read`, which moves the result out. The descriptor is borrowed and is not closed
// here.
class Reader {
public:
    Reader(int fd, std::uint64_t fileSize) : fd_(fd) { mp4_.fileSize = fileSize; }

    std::optional<FragmentedMp4> read() {
        std::uint64_t at = 0;
        bool sawIndex = false;
        while (mp4_.fileSize - at >= 8) {
            std::uint8_t header[16];
            if (!readAt(at, header, 8)) return std::nullopt;
            Fields fields(header, 8);
            std::uint64_t size = fields.u32();
            std::uint64_t headerSize = 8;
            if (size == 1) {
                if (mp4_.fileSize - at < 16 || !readAt(at, header, 16)) return std::nullopt;
                Fields large(header + 8, 8);
                size = large.read(8);
                headerSize = 16;
            } else if (size == 0) {
                size = mp4_.fileSize - at;
            }
            if (size < headerSize || size > mp4_.fileSize - at) return std::nullopt;
            const std::string_view type(reinterpret_cast<const char*>(header + 4), 4);
            if (type == "moov" || type == "moof") {
                // The comparison refuses two cases at once: a second index (true == true) and a
                // fragment before the index (false == false). The size limit is tested before the
                // buffer is allocated.
                if (size > kLargestIndex || (type == "moov") == sawIndex) return std::nullopt;
                Bytes bytes(size);
                if (!readAt(at, bytes.data(), size)) return std::nullopt;
                Box box{type, bytes.data(), bytes.size(), std::size_t(headerSize)};
                if (!(type == "moov" ? readIndex(box) : readFragment(box, at))) return std::nullopt;
                sawIndex = true;
            }
            // Other boxes, the media among them, are stepped over by size, with just their headers
            // read.
            at += size;
        }
        if (!sawIndex || mp4_.tracks.empty()) return std::nullopt;
        return std::move(mp4_);
    }

private:
    bool readAt(std::uint64_t at, std::uint8_t* into, std::uint64_t length) {
        while (length > 0) {
            const ssize_t got = ::pread(fd_, into, length, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            // Reaching the end of the file counts as failure, since callers ask for bytes the file
            // size says exist. Short reads simply continue.
            if (got <= 0) return false;
            into += got;
            at += std::uint64_t(got);
            length -= std::uint64_t(got);
        }
        return true;
    }

    bool readIndex(const Box& moov) {
        return forEachChild(moov, [&](const Box& box) {
            if (box.type == "trak") return readTrack(box);
            if (box.type == "mvex") {
                return forEachChild(box, [&](const Box& child) {
                    if (child.type != "trex") return true;
                    Fields f = child.body();
                    f.skip(4);
                    const std::uint32_t id = f.u32();
                    // Braces evaluate their items left to right, so the four reads fill the
                    // members in declaration order. Reordering the members of `TrackDefaults`
                    // would silently mix up the defaults.
                    TrackDefaults defaults{f.u32(), f.u32(), f.u32(), f.u32()};
                    defaults_[id] = defaults;
                    return f.ok;
                });
            }
            return true;
        });
    }

    bool readTrack(const Box& trak) {
        FragmentedMp4::Track track;
        bool fine = forEachChild(trak, [&](const Box& box) {
            if (box.type == "edts") return false;  // an edited timeline goes the general way
            if (box.type == "tkhd") {
                Fields f = box.body();
                const auto version = f.read(1);
                track.headerFlags = static_cast<std::uint32_t>(f.read(3));
                // Version 1 has 64-bit times and duration, version 0 has 32-bit ones. In version 0
                // the fields up to the duration's end take 4 + 8 + 4 + 8 = 24 bytes, so an 84-byte
                // body leaves exactly the 60 of the tail.
                f.skip(version == 1 ? 16 : 8);
                track.id = f.u32();
                f.skip(version == 1 ? 12 : 8);
                if (!f.ok || f.remaining() < kHeaderTail) return false;
                const std::uint8_t* tail = box.whole + box.size - f.remaining();
                track.headerTail.assign(tail, tail + kHeaderTail);
                return true;
            }
            if (box.type != "mdia") return true;
            return forEachChild(box, [&](const Box& media) {
                if (media.type == "mdhd") {
                    Fields f = media.body();
                    const auto version = f.read(1);
                    f.skip(3 + (version == 1 ? 16 : 8));
                    track.timescale = f.u32();
                    f.skip(version == 1 ? 8 : 4);
                    track.language = static_cast<std::uint16_t>(f.read(2));
                    return f.ok && track.timescale > 0;
                }
                if (media.type == "hdlr") {
                    track.handlerBox = media.copy();
                    Fields f = media.body();
                    f.skip(8);
                    const auto type = f.u32();
                    // The type's four characters come out of the number from the top byte down:
                    // 0x76696465 becomes "vide".
                    track.handler = {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
                    return f.ok;
                }
                if (media.type != "minf") return true;
                return forEachChild(media, [&](const Box& info) {
                    if (info.type == "vmhd" || info.type == "smhd") track.mediaHeaderBox = info.copy();
                    if (info.type == "dinf") track.dataInformation = info.copy();
                    if (info.type != "stbl") return true;
                    return forEachChild(info, [&](const Box& table) {
                        Fields f = table.body();
                        if (table.type == "stsd") {
                            track.sampleDescriptions = table.copy();
                            f.skip(4);
                            // No test of `ok` is needed: a truncated box reads as 0, which is not
                            // 1.
                            return f.u32() == 1;  // one codec set-up
                        }
                        // The index of a fragmented file lists no samples of its own.
                        if (table.type == "stsz") {
                            f.skip(8);
                            // Here `ok` matters, because a truncated box would also read as 0
                            // samples.
                            return f.u32() == 0 && f.ok;
                        }
                        if (table.type == "stz2") return false;
                        return true;
                    });
                });
            });
        });
        // Boxes may come in different orders or be absent, so completeness is judged after the
        // walk. The joined file needs each of these parts.
        if (!fine || track.id == 0 || track.timescale == 0 || (track.handler != "vide" && track.handler != "soun") ||
            track.headerTail.empty() || track.handlerBox.empty() || track.mediaHeaderBox.empty() ||
            track.dataInformation.empty() || track.sampleDescriptions.empty())
            return false;
        // Fragments name their track by id, so a repeated id would leave the second track
        // unreachable.
        for (const auto& other : mp4_.tracks)
            if (other.id == track.id) return false;
        mp4_.tracks.push_back(std::move(track));
        // Keeps `ends_` parallel to `mp4_.tracks`; both are indexed by the same track number.
        ends_.push_back(0);
        return true;
    }

    bool readFragment(const Box& moof, std::uint64_t moofOffset) {
        return forEachChild(moof,
                            [&](const Box& box) { return box.type != "traf" || readTrackFragment(box, moofOffset); });
    }

    bool readTrackFragment(const Box& traf, std::uint64_t moofOffset) {
        // One past the last track, so not a valid index until the fragment's header has been
        // found. `sawHeader` keeps the decode time and the runs from being used before that.
        std::size_t track = mp4_.tracks.size();
        TrackDefaults defaults;
        std::uint64_t base = 0;
        std::optional<std::uint64_t> decodeTime;
        bool sawHeader = false;
        return forEachChild(traf, [&](const Box& box) {
            Fields f = box.body();
            if (box.type == "tfhd") {
                const std::uint32_t flags = f.u32() & 0xffffff;
                const std::uint32_t id = f.u32();
                for (track = 0; track < mp4_.tracks.size() && mp4_.tracks[track].id != id; ++track) {
                }
                if (track == mp4_.tracks.size() || defaults_.find(id) == defaults_.end()) return false;
                // A copy, so the overrides below last for this track fragment and leave the
                // index's defaults as they were.
                defaults = defaults_[id];
                // Runs are placed from the fragment's start or from a given offset.
                if (flags & 0x1)
                    base = f.read(8);
                else if (flags & 0x20000)
                    base = moofOffset;
                else
                    return false;
                // Each optional field is present only if its flag is set, and they lie in this
                // order, so the reads must not be rearranged.
                if (flags & 0x2) defaults.descriptionIndex = f.u32();
                if (flags & 0x8) defaults.duration = f.u32();
                if (flags & 0x10) defaults.size = f.u32();
                if (flags & 0x20) defaults.flags = f.u32();
                sawHeader = true;
                // Index 1 is the one description `readTrack` accepts. Keeping `base` within the
                // file also keeps the sum in `readRun` from overflowing.
                return f.ok && base <= mp4_.fileSize && defaults.descriptionIndex == 1 && !(flags & 0x10000);
            }
            if (box.type == "tfdt") {
                const auto version = f.read(1);
                f.skip(3);
                decodeTime = f.read(version == 1 ? 8 : 4);
                return f.ok && sawHeader;
            }
            if (box.type != "trun") return true;
            if (!sawHeader) return false;
            if (decodeTime) {
                // Compared while unsigned, since a huge 64-bit value could turn negative in the
                // cast and slip under the limit.
                if (*decodeTime >= std::uint64_t(kTimestampLimit)) return false;
                ends_[track] = static_cast<std::int64_t>(*decodeTime);
                // The time applies to the next run alone; later runs carry on from where that one
                // ended. With a decode time of 9000 and a run of three samples of 3000 ticks, the
                // following run starts at 18000. Without a decode time, the fragment continues
                // from the track's previous one.
                decodeTime.reset();
            }
            return readRun(f, track, base, defaults);
        });
    }

    bool readRun(Fields& f, std::size_t trackIndex, std::uint64_t base, const TrackDefaults& defaults) {
        const std::uint32_t versionAndFlags = f.u32();
        const std::uint32_t flags = versionAndFlags & 0xffffff;
        const bool signedOffsets = (versionAndFlags >> 24) >= 1;
        const std::uint32_t count = f.u32();
        if (!(flags & 0x1)) return false;  // a run placed after the previous one's media
        const auto dataOffset = static_cast<std::int32_t>(f.u32());
        std::optional<std::uint32_t> firstFlags;
        if (flags & 0x4) firstFlags = f.u32();
        // Each per-sample field present takes 4 bytes: with flags 0x301, duration and size make 8,
        // so 100 samples need 800 bytes left. Dividing the remainder avoids overflow in the
        // product.
        const std::size_t perSample =
            4 * (!!(flags & 0x100) + !!(flags & 0x200) + !!(flags & 0x400) + !!(flags & 0x800));
        if (!f.ok || (perSample > 0 && f.remaining() / perSample < count)) return false;
        claimed_ += count;
        // When samples have no fields of their own, the table's length puts no bound on `count`,
        // so this total over the whole file does: a file of 1,000,000 bytes may claim 250,000
        // samples. It must come before the `reserve` below.
        if (claimed_ > mp4_.fileSize / kSmallestSample) return false;

        auto& track = mp4_.tracks[trackIndex];
        // A reference, so the advance made in the loop is where the track's next run starts.
        std::int64_t& dts = ends_[trackIndex];
        // The bound holds in microseconds too, whatever the track's clock.
        const std::int64_t limit = static_cast<std::int64_t>(
            std::min<__int128>(kTimestampLimit, static_cast<__int128>(kTimestampLimit) * track.timescale / 1000000));
        FragmentedMp4::Run run{trackIndex, 0, 0, count};
        // A negative offset may reach back no further than the file's start. With `base` 1000,
        // -200 gives 800, the unsigned addition wrapping to a subtraction. Widening before
        // negating keeps the lowest 32-bit value from overflowing.
        if (dataOffset < 0 && std::uint64_t(-std::int64_t(dataOffset)) > base) return false;
        run.offset = base + std::uint64_t(std::int64_t(dataOffset));
        track.samples.reserve(track.samples.size() + count);
        for (std::uint32_t i = 0; i < count; ++i) {
            FragmentedMp4::Sample sample;
            sample.duration = (flags & 0x100) ? f.u32() : defaults.duration;
            sample.size = (flags & 0x200) ? f.u32() : defaults.size;
            std::uint32_t sampleFlags = (flags & 0x400) ? f.u32() : defaults.flags;
            // Lets a run mark its first sample apart from the others, such as a sync picture
            // followed by pictures that depend on it.
            if (i == 0 && firstFlags) sampleFlags = *firstFlags;
            if (flags & 0x800) {
                const std::uint32_t offset = f.u32();
                // Version 0 offsets are unsigned, and the upper half of their range does not fit
                // the signed field. In later versions the same bits are a signed number, so the
                // cast recovers negative offsets.
                if (!signedOffsets && offset > std::uint32_t(INT32_MAX)) return false;
                sample.compositionOffset = static_cast<std::int32_t>(offset);
            }
            sample.sync = !(sampleFlags & kNonSyncSample);
            sample.dts = dts;
            dts += sample.duration;
            // Checked at each sample, so `dts` is below the limit before the next 32-bit duration
            // is added and cannot overflow. At 90000 ticks a second the limit is 0.09 of
            // `kTimestampLimit`; from 1000000 upwards it is `kTimestampLimit` itself.
            if (sample.dts >= limit || dts >= limit) return false;
            run.length += sample.size;
            track.samples.push_back(sample);
        }
        // Subtracting after the first comparison avoids the overflow that adding offset and length
        // could bring. Samples already appended do no harm on failure, as the whole result is then
        // dropped.
        if (!f.ok || run.offset > mp4_.fileSize || run.length > mp4_.fileSize - run.offset) return false;
        // An empty run has no media to copy and would become a chunk without samples.
        if (count > 0) mp4_.runs.push_back(run);
        return true;
    }

    int fd_;
    FragmentedMp4 mp4_;
    std::map<std::uint32_t, TrackDefaults> defaults_;  // by track id
    std::vector<std::int64_t> ends_;                   // each track's next decoding time
    std::uint64_t claimed_ = 0;
};

}  // namespace

std::optional<FragmentedMp4> FragmentedMp4::read(const std::string& path) {
    auto file = ReadOnlyFile::open(path);
    if (!file) return std::nullopt;
    // `file` stays in scope until `read` returns, which keeps the descriptor usable throughout.
    // The result owns copies of the boxes it keeps, so it does not depend on the file afterwards.
    return Reader(file->fd(), file->size()).read();
}

}  // namespace media
