#pragma once

#include <string>

namespace QVSite {

// Addresses the web screens make from the site URL and from what pages hand over.
class SiteLinks {
public:
    // The member's own page: the site URL and "auth/me" joined by exactly one "/".
    static std::string personalPage(const std::string& siteUrl);
    // Where a log-out goes: "https://" followed by the page's redirect (given without
    // its scheme) when that forms an http(s) URL with a host; the site URL otherwise.
    static std::string logoutRedirect(const std::string& redirect, const std::string& siteUrl);
    // The page a web screen opens first: url when it starts with "http", else the mobile-site root.
    static std::string screenUrl(const std::string& url);
    // Whether a picture address from a page is one to fetch: http(s) with a host.
    static bool isWebPictureUrl(const std::string& text);
};

}  // namespace QVSite
