#pragma once

#include <cstdint>
#include <string>

namespace QVSite {

// What the recording upload tells the screen that shows it, always on the main queue.
class RecordingUploadObserver {
public:
    virtual ~RecordingUploadObserver() = default;
    // An upload has begun: the sign is being asked for.
    virtual void recordingUploadStarted() = 0;
    // The storage client's count of the bytes sent.
    virtual void recordingUploadProgress(std::int64_t bytesWritten, std::int64_t totalBytesWritten,
                                         std::int64_t totalBytesExpected) = 0;
    // The storage has taken the file; its address is on its way to the platform.
    virtual void recordingStored() = 0;
    // The platform has registered the replay's address.
    virtual void recordingUploadFinished() = 0;
    // A step failed and the upload is over. videoUrl is the stored file's address when only
    // the report failed, empty when the file itself was not stored.
    virtual void recordingUploadFailed(const std::string& videoUrl) = 0;
};

}  // namespace QVSite
