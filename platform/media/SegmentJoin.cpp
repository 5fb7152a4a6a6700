/*
 * Joins segments by trying the fragment copy first and remuxing if that declines. The helpers in
 * `join` serve both ways: they name the partial file, move it into place and shorten paths for
 * messages.
 */
#include "media/SegmentJoin.h"

#include <cstdio>

#include "media/FragmentCopier.h"
#include "media/SegmentRemuxer.h"

namespace media {

JoinOutcome joinSegments(const std::vector<std::string>& inputs, const std::string& output,
                         const std::function<void(double)>& progress, const std::atomic<bool>& cancel) {
    // An outcome from the copy is final, even a failure; only an empty result leads to remuxing.
    if (auto copied = copyFragments(inputs, output, progress, cancel)) return *copied;
    return remuxSegments(inputs, output, progress, cancel);
}

namespace join {

std::string partialPath(const std::string& output) { return output + ".part"; }

JoinOutcome finish(const std::string& output, const std::function<void(double)>& progress, double reported) {
    const std::string partial = partialPath(output);
    // The rename replaces a file already at `output` in one step, so a half-written join is not
    // seen there.
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        std::remove(partial.c_str());
        return JoinOutcome::failure(JoinErrorCode::writeFailed, "cannot move the joined file into place");
    }
    if (progress && reported < 1.0) progress(1.0);
    return {true, JoinErrorCode::none, {}};
}

std::string fileName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace join

}  // namespace media
