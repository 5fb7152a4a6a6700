#pragma once

#include <string>

namespace media {

// The joiner's reports, always delivered on the main queue.
class SegmentJoinerDelegate {
public:
    virtual ~SegmentJoinerDelegate() = default;
    // `code` is a JoinErrorCode; `message` says which file and what went wrong.
    virtual void joinFailed(int code, const std::string& message) = 0;
    // The joined MP4 file's "file://" URL.
    virtual void joinFinished(const std::string& fileUrl) = 0;
    // A fraction 0..1, rising.
    virtual void joinProgress(double fraction) = 0;
};

}  // namespace media
