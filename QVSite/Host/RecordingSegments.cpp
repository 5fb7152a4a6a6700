/*
 * Builds segment file paths from a stream name that must first pass a strict character check, and
 * turns recorded lengths into whole seconds; the functions keep no state.
 */
#include "QVSite/Host/RecordingSegments.h"

#include <cmath>
#include <limits>

namespace QVSite::RecordingSegments {

bool isSafeStreamName(const std::string& streamName) {
    if (streamName.empty() || streamName.size() > 128) return false;
    // Every byte has to fall in these ASCII ranges, so a dot, a space or an accented letter
    // rejects the whole name.
    for (char c : streamName) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<std::string> segmentPath(const std::filesystem::path& folder, const std::string& streamName,
                                       std::size_t number) {
    if (!isSafeStreamName(streamName)) return std::nullopt;
    // Name "show" and number 2 in "/rec" give "/rec/show2.mp4".
    return folder.string() + "/" + streamName + std::to_string(number) + ".mp4";
}

std::int64_t wholeSeconds(double seconds) {
    // NaN is tested by itself because comparisons with it are false, so it would otherwise reach
    // the cast.
    if (std::isnan(seconds) || seconds <= 0) return 0;
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (seconds >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(seconds);
}

}  // namespace QVSite::RecordingSegments
