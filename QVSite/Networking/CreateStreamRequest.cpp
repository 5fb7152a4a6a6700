/*
 * POSTs one siteId to the stream create endpoint without extra headers or a token; sending and
 * reply handling stay in the base Request.
 */
#include "QVSite/Networking/CreateStreamRequest.h"

#include "QVSite/Networking/LiveAPIAddress.h"

namespace QVSite {

const std::string& CreateStreamRequest::address() {
    // Joined on the first call and then kept, so the returned reference stays valid.
    static const std::string text = Networking::liveAPIAddress("/live/store/stream/create");
    return text;
}

CreateStreamRequest::CreateStreamRequest(std::string siteId, Completion completion, Failure failure)
    : Request(net::HttpMethod::POST, address(), std::nullopt, net::Parameters{{"siteId", std::move(siteId)}},
              std::nullopt, std::move(completion), std::move(failure)) {}

}  // namespace QVSite
