/*
 * POSTs the address and duration of a stream's video, with the siteId and streamName that pick the
 * stream, through the base Request.
 */
#include "QVSite/Networking/UploadLivevideoUrl.h"

#include "QVSite/Networking/LiveAPIAddress.h"

namespace QVSite {

const std::string& UploadLivevideoUrl::address() {
    static const std::string text = Networking::liveAPIAddress("/live/store/stream/scene/videoUrl");
    return text;
}

// duration goes into the map as an integer beside three strings, in whatever unit the caller used;
// no conversion happens on the way.
UploadLivevideoUrl::UploadLivevideoUrl(std::string siteId, std::string streamName, std::string videoUrl,
                                       int64_t duration, Completion completion, Failure failure)
    : Request(net::HttpMethod::POST, address(), std::nullopt,
              net::Parameters{{"siteId", std::move(siteId)},
                              {"streamName", std::move(streamName)},
                              {"videoUrl", std::move(videoUrl)},
                              {"duration", duration}},
              std::nullopt, std::move(completion), std::move(failure)) {}

}  // namespace QVSite
