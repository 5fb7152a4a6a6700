/*
 * Builds the POST request that creates a chat room, passing its three ids and names as parameters
 * to the base request.
 */
#include "QVSite/Networking/CreateChatRoomRequest.h"

#include "QVSite/Networking/LiveAPIAddress.h"

namespace QVSite {

const std::string& CreateChatRoomRequest::address() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::string text = Networking::liveAPIAddress("/live/store/chat/room/create");
    return text;
}

CreateChatRoomRequest::CreateChatRoomRequest(std::string ownerId, std::string siteId, std::string streamName,
                                             Completion completion, Failure failure)
    : Request(
          net::HttpMethod::POST, address(), std::nullopt,
          net::Parameters{
              {"ownerId", std::move(ownerId)}, {"siteId", std::move(siteId)}, {"streamName", std::move(streamName)}},
          std::nullopt, std::move(completion), std::move(failure)) {}

}  // namespace QVSite
