/*
 * GETs the scene configuration of one stream, named by siteId and streamName.
 */
#include "QVSite/Networking/GetRoomSceneConfigRequest.h"

#include "QVSite/Networking/LiveAPIAddress.h"

namespace QVSite {

// The same address serves the POST in SetUpRoomSceneConfigRequest, so the HTTP method alone
// separates reading from writing.
const std::string& GetRoomSceneConfigRequest::address() { return Networking::sceneConfigURL(); }

GetRoomSceneConfigRequest::GetRoomSceneConfigRequest(std::string siteId, std::string streamName, Completion completion,
                                                     Failure failure)
    : Request(net::HttpMethod::GET, address(), std::nullopt,
              net::Parameters{{"siteId", std::move(siteId)}, {"streamName", std::move(streamName)}}, std::nullopt,
              std::move(completion), std::move(failure)) {}

}  // namespace QVSite
