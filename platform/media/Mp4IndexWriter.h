#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "media/FragmentedMp4.h"

namespace media {

// A track of the joined file: its set-up, taken over from a recording, and all its samples.
struct JoinedTrack {
    const FragmentedMp4::Track* setup = nullptr;
    // Decoding times strictly increase; each sample lasts until the next one's.
    std::vector<FragmentedMp4::Sample> samples;
    // Runs of samples that lie together in the media, in sample order; offsets from the
    // start of the media.
    struct Chunk {
        std::uint64_t offset = 0;
        std::uint32_t samples = 0;
    };
    std::vector<Chunk> chunks;
};

// The head of a plain MP4 file whose `mediaBytes` of media follow it: the file type, the
// index of `tracks` and the media box's header. A track that starts after the file's start
// waits in an empty edit; one whose first picture is shown after it is decoded starts from
// that picture. None when a table does not fit the format.
std::optional<std::vector<std::uint8_t>> writeMp4Head(const std::vector<JoinedTrack>& tracks, std::uint64_t mediaBytes);

}  // namespace media
