/*
 * Accepts a page by exact equality of host names, so a subdomain of a listed host does not pass.
 */
#include "QVSite/Site/BridgeOrigin.h"

#include "QVSite/App/Hosts.h"
#include "foundation/Url.h"

namespace QVSite {

namespace {

std::string hostOf(std::string_view url) {
    auto parsed = foundation::Url::parse(url);
    if (!parsed || !parsed->isHttp()) return {};
    return parsed->host();
}

}  // namespace

bool BridgeOrigin::accepts(bool isMainFrame, std::string_view frameUrl, std::string_view siteUrl) {
    if (!isMainFrame) return false;
    std::string host = hostOf(frameUrl);
    // hostOf gives "" for anything but a web address; stopping here keeps it from matching an
    // equally empty site host.
    if (host.empty()) return false;
    for (const std::string& trusted : {hostOf(siteUrl), hostOf(Hosts::mobileRoot), std::string(Hosts::passportHost)}) {
        if (!trusted.empty() && host == trusted) return true;
    }
    return false;
}

}  // namespace QVSite
