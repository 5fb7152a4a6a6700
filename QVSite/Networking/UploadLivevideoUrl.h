/*
 * Declares the call that attaches a video address and its duration to one stream.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/Networking/Request.h"

namespace QVSite {

class UploadLivevideoUrl : public Networking::Request {
public:
    UploadLivevideoUrl(std::string siteId, std::string streamName, std::string videoUrl, int64_t duration,
                       Completion completion, Failure failure);

    // Moves the strings on, copies the plain integer and returns the shared owner that send() asks
    // for, so the request can outlive the caller's scope.
    static std::shared_ptr<UploadLivevideoUrl> create(std::string siteId, std::string streamName, std::string videoUrl,
                                                      int64_t duration, Completion completion, Failure failure) {
        return std::make_shared<UploadLivevideoUrl>(std::move(siteId), std::move(streamName), std::move(videoUrl),
                                                    duration, std::move(completion), std::move(failure));
    }

    static const std::string& address();
};

}  // namespace QVSite
