#pragma once

#include <string>

#include "QVSite/Site/PageCallback.h"

namespace QVSite {

// What a page-media upload tells the screen whose page asked for it, on the main queue.
class PageMediaUploadObserver {
public:
    virtual ~PageMediaUploadObserver() = default;
    // The upload is over: result is the stored file's address, or what the community answered
    // instead ("" when the upload failed).
    virtual void mediaUploadFinished(const std::string& result, const PageCallback::UploadStep& step) = 0;
};

}  // namespace QVSite
