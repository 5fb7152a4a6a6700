/*
 * POSTs a stream's new status to the ack endpoint and prints the parameters to the console as the
 * request is built, before any send().
 */
#include "QVSite/Networking/UpdateStreamStatusRequest.h"

#include "QVSite/Networking/LiveAPIAddress.h"
#include "QVSite/Networking/ParameterDescription.h"
#include "foundation/Console.h"

namespace QVSite {

const std::string& UpdateStreamStatusRequest::address() {
    static const std::string text = Networking::liveAPIAddress("/live/store/stream/ack");
    return text;
}

// The base gets no parameters at first; the body fills params, because the same map is needed for
// the console line.
UpdateStreamStatusRequest::UpdateStreamStatusRequest(std::string siteId, std::string streamName, int64_t status,
                                                     Completion completion, Failure failure)
    : Request(net::HttpMethod::POST, address(), std::nullopt, std::nullopt, std::nullopt, std::move(completion),
              std::move(failure)) {
    net::Parameters parameters{
        {"siteId", std::move(siteId)}, {"streamName", std::move(streamName)}, {"status", status}};
    // Must come before the move below, which may leave the map empty.
    foundation::Console::print(describeParameters(parameters));
    params = std::move(parameters);
}

}  // namespace QVSite
