/*
 * GETs the removeAd endpoint's answer for one siteId; the base Request sends the call and sorts
 * the reply.
 */
#include "QVSite/Networking/GetSiteIdIsRemoveAd.h"

#include "QVSite/Networking/LiveAPIAddress.h"

namespace QVSite {

const std::string& GetSiteIdIsRemoveAd::address() {
    // Put together once, at the first call, and shared by later requests.
    static const std::string text = Networking::liveAPIAddress("/live/store/zhibo/removeAd");
    return text;
}

GetSiteIdIsRemoveAd::GetSiteIdIsRemoveAd(std::string siteId, Completion completion, Failure failure)
    : Request(net::HttpMethod::GET, address(), std::nullopt, net::Parameters{{"siteId", std::move(siteId)}},
              std::nullopt, std::move(completion), std::move(failure)) {}

}  // namespace QVSite
