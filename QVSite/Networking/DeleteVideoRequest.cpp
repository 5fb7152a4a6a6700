/*
 * POSTs a siteId and a streamName to the stream delete endpoint; both strings move into the
 * parameter map that the base Request sends.
 */
#include "QVSite/Networking/DeleteVideoRequest.h"

#include "QVSite/Networking/LiveAPIAddress.h"

namespace QVSite {

const std::string& DeleteVideoRequest::address() {
    // Made on the first call; later calls return this same string by reference.
    static const std::string text = Networking::liveAPIAddress("/live/store/stream/delete");
    return text;
}

DeleteVideoRequest::DeleteVideoRequest(std::string siteId, std::string streamName, Completion completion,
                                       Failure failure)
    : Request(net::HttpMethod::POST, address(), std::nullopt,
              net::Parameters{{"siteId", std::move(siteId)}, {"streamName", std::move(streamName)}}, std::nullopt,
              std::move(completion), std::move(failure)) {}

}  // namespace QVSite
