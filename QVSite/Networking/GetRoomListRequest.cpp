/*
 * GETs one slice of the stream list for a site, with the slice given by offset and limit, through
 * the base Request.
 */
#include "QVSite/Networking/GetRoomListRequest.h"

#include "QVSite/Networking/LiveAPIAddress.h"

namespace QVSite {

const std::string& GetRoomListRequest::address() {
    static const std::string text = Networking::liveAPIAddress("/live/store/stream/list/all");
    return text;
}

// offset and limit enter the map as int64_t values, not text, and go on as the caller gave them.
GetRoomListRequest::GetRoomListRequest(std::string siteId, int64_t offset, int64_t limit, Completion completion,
                                       Failure failure)
    : Request(net::HttpMethod::GET, address(), std::nullopt,
              net::Parameters{{"siteId", std::move(siteId)}, {"offset", offset}, {"limit", limit}}, std::nullopt,
              std::move(completion), std::move(failure)) {}

}  // namespace QVSite
