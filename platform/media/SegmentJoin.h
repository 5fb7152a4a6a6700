#pragma once

#include <atomic>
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

    static JoinOutcome failure(JoinErrorCode code, std::string message) { return {false, code, std::move(message)}; }
    static JoinOutcome cancelled() { return failure(JoinErrorCode::cancelled, "join cancelled"); }
};

// Joins MP4 segments, in order, into one MP4 file with its index first, the fastest way they
// allow: recordings as the recorder writes them have their fragments copied whole
// (copyFragments); other segments, or any the copy cannot take, are remuxed (remuxSegments,
// which says what the joined file holds). The file appears at `output` only when the whole
// join succeeded. `progress` receives fractions 0..1 on the calling thread; `cancel` is
// polled while the join runs.
JoinOutcome joinSegments(const std::vector<std::string>& inputs, const std::string& output,
                         const std::function<void(double)>& progress, const std::atomic<bool>& cancel);

// What both ways of joining share.
namespace join {

// Where a join is written before it is complete: beside the target, so that the rename into
// place cannot cross file systems and a failed join leaves no file behind.
std::string partialPath(const std::string& output);

// Moves the finished join from partialPath(output) into place and, once it is there, tells
// `progress` the join is whole unless `reported` (the last fraction it was given) said so.
// On failure the partial file is removed.
JoinOutcome finish(const std::string& output, const std::function<void(double)>& progress, double reported);

// A segment's file name, as failures name it.
std::string fileName(const std::string& path);

}  // namespace join

}  // namespace media
