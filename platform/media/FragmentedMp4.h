#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace media {

// What the joiner needs of a fragmented MP4 recording, as the recorder writes it: an
// empty index whose tracks hold no samples, then fragments, each a table of samples
// followed by their media. Read from the tables alone; the media is never read.
struct FragmentedMp4 {
    struct Sample {
        std::int64_t dts = 0;  // in the track's ticks
        std::int32_t compositionOffset = 0;
        std::uint32_t duration = 0;
        std::uint32_t size = 0;
        bool sync = true;
    };

    struct Track {
        std::uint32_t id = 0;
        std::string handler;  // "vide" or "soun"
        std::uint32_t timescale = 0;
        std::uint16_t language = 0;  // packed as in the media header
        // The track header's flags and its part after the duration (placement, volume,
        // picture size), and these boxes whole: the joined file takes them over.
        std::uint32_t headerFlags = 0;
        std::vector<std::uint8_t> headerTail;
        std::vector<std::uint8_t> handlerBox, mediaHeaderBox, dataInformation, sampleDescriptions;
        std::vector<Sample> samples;
    };

    // Bytes of media that lie together in the file: one track run's samples, in order.
    struct Run {
        std::size_t track = 0;  // index in `tracks`
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        std::size_t samples = 0;
    };

    std::vector<Track> tracks;  // in the order of the index
    std::vector<Run> runs;      // in the order of the fragments
    std::uint64_t fileSize = 0;

    // Reads `path`; none when it is not such a recording of audio and video tracks with
    // plain timelines (no edit lists), or when anything in it is out of bounds: the caller
    // then joins it the general way, which also explains what is wrong with it.
    static std::optional<FragmentedMp4> read(const std::string& path);
};

}  // namespace media
