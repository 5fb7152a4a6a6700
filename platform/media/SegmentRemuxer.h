#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/SegmentJoin.h"

namespace media {

// Room kept at the front of the joined file for its index, so that the index is written in
// place once the packets are in. An index that outgrows it is moved to the front afterwards
// instead, which rewrites the file once more. A sample takes about 7 bytes of index when
// each track has one picture rate and no reordering.
struct IndexRoom {
    std::uint64_t bytesPerSample = 12;
    std::uint64_t fixedBytes = 16 * 1024;  // the tracks' headers and codec set-ups
};

// Copies the packets of MP4 segments, in order, into one MP4 file without decoding them:
// every segment must hold the same streams with equal codec parameters; each segment's
// timestamps continue where the previous one's longest stream ended; the index is moved to
// the front of the file so that it plays while it downloads. The file appears at `output`
// only when the whole join succeeded. `progress` receives fractions 0..1 on the calling
// thread; `cancel` is polled between packets and during I/O.
JoinOutcome remuxSegments(const std::vector<std::string>& inputs, const std::string& output,
                          const std::function<void(double)>& progress, const std::atomic<bool>& cancel,
                          IndexRoom room = {});

}  // namespace media
