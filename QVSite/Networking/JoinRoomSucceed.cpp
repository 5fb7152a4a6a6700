/*
 * POSTs a roomId, siteId and memberId to the chat room join endpoint; the three strings move into
 * the parameter map of the base Request.
 */
#include "QVSite/Networking/JoinRoomSucceed.h"

#include "QVSite/Networking/LiveAPIAddress.h"

namespace QVSite {

const std::string& JoinRoomSucceed::address() {
    // Kept after the first call, so each request reads the same string.
    static const std::string text = Networking::liveAPIAddress("/live/store/chat/room/join");
    return text;
}

JoinRoomSucceed::JoinRoomSucceed(std::string roomId, std::string siteId, std::string memberId, Completion completion,
                                 Failure failure)
    : Request(net::HttpMethod::POST, address(), std::nullopt,
              net::Parameters{
                  {"roomId", std::move(roomId)}, {"siteId", std::move(siteId)}, {"memberId", std::move(memberId)}},
              std::nullopt, std::move(completion), std::move(failure)) {}

}  // namespace QVSite
