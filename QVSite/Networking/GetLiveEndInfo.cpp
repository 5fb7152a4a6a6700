/*
 * GETs the info of one stream, named by siteId and streamName; the base Request turns the reply
 * into one closure call.
 */
#include "QVSite/Networking/GetLiveEndInfo.h"

#include "QVSite/Networking/LiveAPIAddress.h"

namespace QVSite {

const std::string& GetLiveEndInfo::address() {
    // A local static, so the host is joined in on first use.
    static const std::string text = Networking::liveAPIAddress("/live/store/stream/info");
    return text;
}

GetLiveEndInfo::GetLiveEndInfo(std::string siteId, std::string streamName, Completion completion, Failure failure)
    : Request(net::HttpMethod::GET, address(), std::nullopt,
              net::Parameters{{"siteId", std::move(siteId)}, {"streamName", std::move(streamName)}}, std::nullopt,
              std::move(completion), std::move(failure)) {}

}  // namespace QVSite
