/*
 * POSTs a stream's scene name and introduction, together with the siteId and streamName that pick
 * the stream, through the base Request.
 */
#include "QVSite/Networking/SetUpRoomSceneConfigRequest.h"

#include "QVSite/Networking/LiveAPIAddress.h"

namespace QVSite {

// Reading the configuration uses this address too, so the POST method is what makes this call a
// write; a change to sceneConfigURL() moves both.
const std::string& SetUpRoomSceneConfigRequest::address() { return Networking::sceneConfigURL(); }

SetUpRoomSceneConfigRequest::SetUpRoomSceneConfigRequest(std::string siteId, std::string streamName,
                                                         std::string sceneName, std::string introduce,
                                                         Completion completion, Failure failure)
    : Request(net::HttpMethod::POST, address(), std::nullopt,
              net::Parameters{{"siteId", std::move(siteId)},
                              {"streamName", std::move(streamName)},
                              {"sceneName", std::move(sceneName)},
                              {"introduce", std::move(introduce)}},
              std::nullopt, std::move(completion), std::move(failure)) {}

}  // namespace QVSite
