/*
 * GETs the validPhone endpoint's answer for a siteId and a phone text, which is passed on as
 * given, with no format check here.
 */
#include "QVSite/Networking/ValidatePhoneRequest.h"

#include "QVSite/Networking/LiveAPIAddress.h"

namespace QVSite {

const std::string& ValidatePhoneRequest::address() {
    // Joined once, on first use, then returned by reference.
    static const std::string text = Networking::liveAPIAddress("/live/store/zhibo/validPhone");
    return text;
}

ValidatePhoneRequest::ValidatePhoneRequest(std::string siteId, std::string phone, Completion completion,
                                           Failure failure)
    : Request(net::HttpMethod::GET, address(), std::nullopt,
              net::Parameters{{"siteId", std::move(siteId)}, {"phone", std::move(phone)}}, std::nullopt,
              std::move(completion), std::move(failure)) {}

}  // namespace QVSite
