#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace media {

// Why a join failed; the numbers are the codes the joiner's delegate receives.
enum class JoinErrorCode {
    none = 0,
    noInput = 1,            // nothing to join
    unreadableInput = 2,    // a segment does not open or holds no audio or video
    mismatchedStreams = 3,  // segments whose codecs or codec parameters differ
    writeFailed = 4,        // the joined file could not be written
    cancelled = 5,          // the join was stopped
};

struct JoinOutcome {
    bool ok = false;
    JoinErrorCode code = JoinErrorCode::noInput;
    std::string message;
};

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

// Moves a join written to `partial` into place at `output`; on failure `partial` is removed.
JoinOutcome placeJoinedFile(const std::string& partial, const std::string& output);

// Joins segments as remuxSegments does, the fastest way they allow: recordings as the
// recorder writes them have their fragments copied whole (copyFragments); other segments,
// or any the copy cannot take, are remuxed.
JoinOutcome joinSegments(const std::vector<std::string>& inputs, const std::string& output,
                         const std::function<void(double)>& progress, const std::atomic<bool>& cancel);

}  // namespace media
