/*
 * Builds site addresses by plain string work and parses only the text that pages hand over.
 */
#include "QVSite/Site/SiteLinks.h"

#include "QVSite/App/Hosts.h"
#include "foundation/Url.h"

namespace QVSite {

std::string SiteLinks::personalPage(const std::string& siteUrl) {
    std::string base = siteUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/auth/me";
}

std::string SiteLinks::logoutRedirect(const std::string& redirect, const std::string& siteUrl) {
    std::string candidate = "https://" + redirect;
    auto url = foundation::Url::parse(candidate);
    if (url && url->isHttp() && !url->host().empty()) return candidate;
    return siteUrl;
}

std::string SiteLinks::screenUrl(const std::string& url) {
    return url.starts_with("http") ? url : std::string(Hosts::mobileRoot);
}

bool SiteLinks::isWebPictureUrl(const std::string& text) {
    auto url = foundation::Url::parse(text);
    return url && url->isHttp() && !url->host().empty();
}

}  // namespace QVSite
