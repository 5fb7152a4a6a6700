/*
 * GETs the members of one chat room, named by roomId and siteId, and leaves sending and reply
 * handling to the base Request.
 */
#include "QVSite/Networking/GetMemberListRequest.h"

#include "QVSite/Networking/LiveAPIAddress.h"

namespace QVSite {

const std::string& GetMemberListRequest::address() {
    // Built on the first call and reused, which makes returning a reference sound.
    static const std::string text = Networking::liveAPIAddress("/live/store/chat/room/members");
    return text;
}

GetMemberListRequest::GetMemberListRequest(std::string roomId, std::string siteId, Completion completion,
                                           Failure failure)
    : Request(net::HttpMethod::GET, address(), std::nullopt,
              net::Parameters{{"roomId", std::move(roomId)}, {"siteId", std::move(siteId)}}, std::nullopt,
              std::move(completion), std::move(failure)) {}

}  // namespace QVSite
