/*
 * Builds the bytes that precede the media in a plain MP4: the file type, the index and the media
 * box's header. writeMp4Head checks the tracks, builds the index to learn its size, then builds it
 * again with the real media position, since chunk offsets count from the start of the file.
 * index() works out the times of all tracks first, because the movie header comes before them and
 * needs the longest, and then writes their headers, edits and sample tables. The boxes go through
 * BoxWriter, whose open and close calls must pair up, innermost first.
 */
#include "media/Mp4IndexWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace media {

namespace {

// Movie header, track headers and edit durations count in these units, while the media header and
// the sample tables keep the track's own ticks.
constexpr std::uint32_t kMovieTimescale = 1000;
constexpr std::uint64_t k32 = std::numeric_limits<std::uint32_t>::max();

// Writes boxes big-endian, each box's size filled in when it is closed.
class BoxWriter {
public:
    void u8(std::uint64_t v) { bytes_.push_back(std::uint8_t(v)); }
    void u16(std::uint64_t v) { put(v, 2); }
    void u32(std::uint64_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void raw(const std::vector<std::uint8_t>& bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    void tag(std::string_view type) { bytes_.insert(bytes_.end(), type.begin(), type.end()); }

    // The size is unknown until the content is written, so four zero bytes hold its place. Boxes
    // nest, and open_ serves as a stack of their starting positions.
    void open(std::string_view type) {
        open_.push_back(bytes_.size());
        u32(0);
        tag(type);
    }
    void openFull(std::string_view type, int version, std::uint32_t flags = 0) {
        open(type);
        u8(version);
        put(flags, 3);
    }
    // Closes the innermost box; one must be open. The size includes the eight header bytes, so an
    // ftyp with five four-byte fields gets 28.
    void close() {
        const std::size_t start = open_.back();
        open_.pop_back();
        const std::uint64_t size = bytes_.size() - start;
        for (int i = 0; i < 4; ++i) bytes_[start + i] = std::uint8_t(size >> (24 - 8 * i));
    }

    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    // Writes the low n bytes, highest first: put(0x200, 4) gives 00 00 02 00. Higher bits are
    // dropped without notice, so the caller has to pick a width that holds the value.
    void put(std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bytes_.push_back(std::uint8_t(v >> (8 * i)));
    }
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> open_;
};

// Rounds to the nearest unit by adding half the divisor: 1024 ticks at 44100 give 1046050 / 44100
// = 23. The product is taken in 128 bits so that a large tick count cannot overflow.
std::uint64_t toMovieTime(std::uint64_t ticks, std::uint32_t timescale) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(ticks) * kMovieTimescale + timescale / 2) /
                                      timescale);
}

// Where a track's samples begin to show, in its ticks and in the movie's time.
struct TrackTimes {
    std::uint64_t mediaDuration = 0;  // all samples, in the track's ticks
    std::uint64_t emptyEdit = 0;      // movie time before the track shows
    std::uint64_t mediaStart = 0;     // the track's ticks skipped before it shows
    std::uint64_t shownDuration = 0;  // movie time the track shows for
    std::uint64_t total() const { return emptyEdit + shownDuration; }
};

// Needs at least one sample. Example at 15360 ticks a second: decoding starts at 0 and the
// earliest picture shows at 1024, so emptyEdit is 67 and mediaStart is 1024; the track waits 67 ms
// and then opens on that picture, which keeps it in step with the other tracks.
TrackTimes timesOf(const JoinedTrack& track) {
    TrackTimes times;
    const auto& samples = track.samples;
    const std::uint32_t timescale = track.setup->timescale;
    std::int64_t firstShown = std::numeric_limits<std::int64_t>::max();
    std::int64_t shownUntil = std::numeric_limits<std::int64_t>::min();
    // Samples may be shown in another order than they are decoded, so the first and last shown
    // moments are searched for over the whole list.
    for (const auto& sample : samples) {
        times.mediaDuration += sample.duration;
        firstShown = std::min(firstShown, sample.dts + sample.compositionOffset);
        shownUntil = std::max(shownUntil, sample.dts + sample.compositionOffset + std::int64_t(sample.duration));
    }
    // Nothing can show before movie time 0, so an earlier start is cut there. With a first dts of
    // -1024 and no offset, mediaStart becomes 1024 and skips that part.
    const std::int64_t shownFrom = std::max<std::int64_t>(firstShown, 0);
    times.emptyEdit = toMovieTime(std::uint64_t(shownFrom), timescale);
    // Media time counts from the first sample's decoding time, whatever its dts is, hence the
    // subtraction.
    times.mediaStart = std::uint64_t(std::max<std::int64_t>(shownFrom - samples.front().dts, 0));
    times.shownDuration = shownUntil > shownFrom ? toMovieTime(std::uint64_t(shownUntil - shownFrom), timescale) : 0;
    return times;
}

void writeTrackHeader(BoxWriter& out, const JoinedTrack& track, std::uint64_t duration) {
    // Version 1 has 64-bit times, needed once the duration passes 32 bits, which at 1000 units a
    // second is about 49 days. The zeros that follow are the creation and modification times.
    const int version = duration > k32 ? 1 : 0;
    out.openFull("tkhd", version, track.setup->headerFlags);
    if (version == 1) {
        out.zeros(16);
        out.u32(track.setup->id);
        out.u32(0);
        out.u64(duration);
    } else {
        out.zeros(8);
        out.u32(track.setup->id);
        out.u32(0);
        out.u32(duration);
    }
    // Placement, volume and picture size, as the recording has them.
    out.raw(track.setup->headerTail);
    out.close();
}

void writeEdits(BoxWriter& out, const TrackTimes& times) {
    // Without an edit list a track plays from its first tick at movie time 0, which is just what
    // these values mean.
    if (times.emptyEdit == 0 && times.mediaStart == 0) return;
    // The limit is half the 32-bit range because the media time is a signed field, in which -1
    // marks an empty edit.
    const bool wide = std::max({times.emptyEdit, times.shownDuration, times.mediaStart}) > k32 / 2;
    auto entry = [&](std::uint64_t duration, std::int64_t mediaTime) {
        if (wide) {
            out.u64(duration);
            out.u64(std::uint64_t(mediaTime));
        } else {
            out.u32(duration);
            out.u32(std::uint32_t(mediaTime));
        }
        out.u32(0x00010000);  // played at normal rate
    };
    out.open("edts");
    out.openFull("elst", wide ? 1 : 0);
    out.u32(times.emptyEdit > 0 ? 2 : 1);
    if (times.emptyEdit > 0) entry(times.emptyEdit, -1);
    entry(times.shownDuration, std::int64_t(times.mediaStart));
    out.close();
    out.close();
}

void writeMediaHeader(BoxWriter& out, const JoinedTrack& track, std::uint64_t duration) {
    // This duration is in track ticks, so it outgrows 32 bits much sooner than the movie's: after
    // about 13 hours at 90000 ticks a second.
    const int version = duration > k32 ? 1 : 0;
    out.openFull("mdhd", version);
    out.zeros(version == 1 ? 16 : 8);
    out.u32(track.setup->timescale);
    if (version == 1)
        out.u64(duration);
    else
        out.u32(duration);
    out.u16(track.setup->language);
    out.u16(0);
    out.close();
}

// The sample tables; false when a table does not fit the format.
bool writeSampleTables(BoxWriter& out, const JoinedTrack& track, std::uint64_t mediaStart, bool wideOffsets) {
    const auto& samples = track.samples;
    out.open("stbl");
    out.raw(track.setup->sampleDescriptions);

    // Durations, then presentation offsets (only when a picture is shown later than it is
    // decoded), each as runs of equal values.
    auto writeRuns = [&](std::string_view type, int version, auto field) {
        // Durations 1024, 1024, 512 become the runs (2, 1024) and (1, 512).
        std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // count, value
        for (const auto& sample : samples) {
            // A negative offset keeps its two's complement bits, which version 1 of ctts reads
            // back as signed.
            const auto value = static_cast<std::uint32_t>(field(sample));
            if (!runs.empty() && runs.back().second == value)
                ++runs.back().first;
            else
                runs.emplace_back(1, value);
        }
        out.openFull(type, version);
        out.u32(runs.size());
        for (auto [count, value] : runs) {
            out.u32(count);
            out.u32(value);
        }
        out.close();
    };
    writeRuns("stts", 0, [](const auto& sample) { return sample.duration; });
    const bool offsets = std::any_of(samples.begin(), samples.end(), [](const auto& s) { return s.compositionOffset; });
    const bool negative =
        std::any_of(samples.begin(), samples.end(), [](const auto& s) { return s.compositionOffset < 0; });
    if (offsets) writeRuns("ctts", negative ? 1 : 0, [](const auto& sample) { return sample.compositionOffset; });

    // Key pictures, unless every sample is one.
    const auto syncCount = std::count_if(samples.begin(), samples.end(), [](const auto& s) { return s.sync; });
    // A missing stss means that every sample is a key picture, so the table must be there as soon
    // as one is not, even if it ends up empty. Its sample numbers start at 1.
    if (std::size_t(syncCount) != samples.size()) {
        out.openFull("stss", 0);
        out.u32(syncCount);
        for (std::size_t i = 0; i < samples.size(); ++i)
            if (samples[i].sync) out.u32(i + 1);
        out.close();
    }

    // Chunks of equal sample counts share an entry.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> chunkRuns;  // first chunk (1-based), samples
    // An entry holds until the next one's first chunk, so chunks of 10, 10 and 7 samples need only
    // (1, 10) and (3, 7).
    for (std::size_t i = 0; i < track.chunks.size(); ++i) {
        if (chunkRuns.empty() || chunkRuns.back().second != track.chunks[i].samples)
            chunkRuns.emplace_back(std::uint32_t(i + 1), track.chunks[i].samples);
    }
    out.openFull("stsc", 0);
    out.u32(chunkRuns.size());
    for (auto [first, count] : chunkRuns) {
        out.u32(first);
        out.u32(count);
        // The chunks all refer to the first sample description.
        out.u32(1);
    }
    out.close();

    out.openFull("stsz", 0);
    // A common sample size of 0 announces that a size for each sample follows.
    out.u32(0);
    out.u32(samples.size());
    for (const auto& sample : samples) out.u32(sample.size);
    out.close();

    out.openFull(wideOffsets ? "co64" : "stco", 0);
    out.u32(track.chunks.size());
    for (const auto& chunk : track.chunks) {
        // Chunk offsets arrive relative to the media, but the file format wants them from the
        // start of the file.
        const std::uint64_t offset = mediaStart + chunk.offset;
        if (wideOffsets)
            out.u64(offset);
        else if (offset > k32)
            return false;
        else
            out.u32(offset);
    }
    out.close();
    out.close();
    return true;
}

// The file type and index, with the media starting `mediaStart` bytes into the file.
std::optional<std::vector<std::uint8_t>> index(const std::vector<JoinedTrack>& tracks, std::uint64_t mediaStart,
                                               bool wideOffsets) {
    BoxWriter out;
    bool avc = false;
    for (const auto& track : tracks) {
        const auto& descriptions = track.setup->sampleDescriptions;
        // The first description's format follows the box header, version, count and its size.
        if (descriptions.size() >= 24 && std::memcmp(descriptions.data() + 20, "avc1", 4) == 0) avc = true;
    }
    out.open("ftyp");
    out.tag("isom");
    out.u32(0x200);
    out.tag("isom");
    out.tag("iso2");
    if (avc) out.tag("avc1");
    out.tag("mp41");
    out.close();

    std::vector<TrackTimes> times;
    std::uint64_t movieDuration = 0;
    std::uint32_t nextTrack = 1;
    for (const auto& track : tracks) {
        times.push_back(timesOf(track));
        movieDuration = std::max(movieDuration, times.back().total());
        // The next free track ID has to lie above the ones in use, and these come from the
        // recordings, so they need not run 1, 2, 3.
        nextTrack = std::max(nextTrack, track.setup->id + 1);
    }
    out.open("moov");
    const int movieVersion = movieDuration > k32 ? 1 : 0;
    out.openFull("mvhd", movieVersion);
    out.zeros(movieVersion == 1 ? 16 : 8);
    out.u32(kMovieTimescale);
    if (movieVersion == 1)
        out.u64(movieDuration);
    else
        out.u32(movieDuration);
    out.u32(0x00010000);  // rate 1.0
    out.u16(0x0100);      // volume 1.0
    out.zeros(10);
    // The identity matrix, so the picture is neither scaled nor turned. The last value is 1.0 too,
    // but with 30 fraction bits instead of 16.
    for (std::uint32_t value : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) out.u32(value);
    out.zeros(24);
    out.u32(nextTrack);
    out.close();

    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const auto& track = tracks[t];
        out.open("trak");
        // The track header's duration includes the wait in the empty edit, whereas the media
        // header below counts the samples alone.
        writeTrackHeader(out, track, times[t].total());
        writeEdits(out, times[t]);
        out.open("mdia");
        writeMediaHeader(out, track, times[t].mediaDuration);
        out.raw(track.setup->handlerBox);
        out.open("minf");
        out.raw(track.setup->mediaHeaderBox);
        out.raw(track.setup->dataInformation);
        if (!writeSampleTables(out, track, mediaStart, wideOffsets)) return std::nullopt;
        out.close();  // minf
        out.close();  // mdia
        out.close();  // trak
    }
    out.close();  // moov
    // bytes() returns a reference, so without the move the whole index would be copied.
    return std::move(out.bytes());
}

}  // namespace

std::optional<std::vector<std::uint8_t>> writeMp4Head(const std::vector<JoinedTrack>& tracks,
                                                      std::uint64_t mediaBytes) {
    // timesOf reads each track's set-up and first sample without checking them, so tracks lacking
    // either are refused here.
    if (tracks.empty()) return std::nullopt;
    for (const auto& track : tracks)
        if (!track.setup || track.samples.empty()) return std::nullopt;
    // The index's size does not depend on where the media starts, only on the width of
    // the chunk offsets: measured once, then written with the media's place.
    const std::uint64_t mediaHeader = mediaBytes + 8 > k32 ? 16 : 8;
    bool wide = false;
    auto measured = index(tracks, 0, wide);
    if (!measured) return std::nullopt;
    if (measured->size() + mediaHeader + mediaBytes > k32) {
        wide = true;
        measured = index(tracks, 0, wide);
        if (!measured) return std::nullopt;
    }
    // This holds only if the next pass uses the same `wide` as the measured one; a different
    // offset width would shift the media and make the chunk offsets wrong.
    const std::uint64_t mediaStart = measured->size() + mediaHeader;
    auto bytes = index(tracks, mediaStart, wide);
    if (!bytes) return std::nullopt;
    BoxWriter mdat;
    if (mediaHeader == 16) {
        mdat.u32(1);
        mdat.tag("mdat");
        mdat.u64(mediaBytes + 16);
    } else {
        mdat.u32(mediaBytes + 8);
        mdat.tag("mdat");
    }
    bytes->insert(bytes->end(), mdat.bytes().begin(), mdat.bytes().end());
    return bytes;
}

}  // namespace media
