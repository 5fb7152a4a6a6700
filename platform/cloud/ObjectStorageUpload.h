#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cloud/ObjectStorageResult.h"
#include "cloud/ObjectStorageUploadTask.h"

namespace cloud {

class ObjectStorageConnection;

// One task carried out from the calling thread: a single PUT, or a multipart
// upload (initiate, the parts, complete; abort on any failure after initiate,
// so no half-made upload is left behind). Up to kPartsInFlight parts go up at
// once, each on its own connection; the completion lists them in part-number
// order whatever order they finished in. The file is read from disk a buffer
// at a time while it is sent. A request that meets a failed connection or a
// 500 or 503 is tried up to three times, on its own: a part tried again holds
// back no other part. A part that fails for good breaks off the others.
class ObjectStorageUpload {
public:
    // written: bytes of the file the service has taken so far; expected: the file's size.
    // Called from the threads that send the parts, one call at a time.
    using Progress = std::function<void(int64_t written, int64_t expected)>;

    static constexpr int kPartsInFlight = 4;

    struct Options {
        std::string accountId;
        std::string defaultRegion;
        bool httpsOnly = false;
        int64_t partSize = 0;
        bool logging = false;
        // Set from any thread to end the task: requests in flight are broken off (all but a
        // completion already sent, which may have taken effect) and a started multipart
        // upload is aborted; the result is kCancelled.
        std::shared_ptr<const std::atomic<bool>> cancelled;
    };

    static ObjectStorageResult run(const ObjectStorageUploadTask& task, const Options& options,
                                   const Progress& progress);
};

}  // namespace cloud
