#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cloud/ObjectStorageResult.h"
#include "cloud/ObjectStorageUploadTask.h"

namespace cloud {

class ObjectStorageConnection;

// One task carried out on the calling thread: a single PUT, or a multipart
// upload (initiate, the parts in order, complete; abort on any failure after
// initiate, so no half-made upload is left behind). The file is read from disk
// a buffer at a time while it is sent. A request that meets a failed connection
// or a 500 or 503 is tried up to three times.
class ObjectStorageUpload {
public:
    // written: bytes of the file the service has taken so far; expected: the file's size.
    using Progress = std::function<void(int64_t written, int64_t expected)>;

    struct Options {
        std::string accountId;
        std::string defaultRegion;
        bool httpsOnly = false;
        int64_t partSize = 0;
        bool logging = false;
    };

    static ObjectStorageResult run(const ObjectStorageUploadTask& task, const Options& options,
                                   const Progress& progress);
};

}  // namespace cloud
