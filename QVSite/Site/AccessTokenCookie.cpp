/*
 * Builds a cookie from a token and the site URL, or nothing at all: input that fails a check is
 * refused, not repaired. The token is checked first, so the URL is parsed only for an acceptable
 * one.
 */
#include "QVSite/Site/AccessTokenCookie.h"

#include "QVSite/Site/AccessToken.h"
#include "foundation/Url.h"

namespace QVSite {

bool AccessTokenCookie::isAcceptableToken(std::string_view token) {
    if (token.size() > maxTokenLength) return false;
    // Read as unsigned, bytes above 0x7E fall outside each range; a signed char could turn
    // negative.
    for (unsigned char c : token) {
        bool octet = c == 0x21 || (c >= 0x23 && c <= 0x2B) || (c >= 0x2D && c <= 0x3A) || (c >= 0x3C && c <= 0x5B) ||
                     (c >= 0x5D && c <= 0x7E);
        if (!octet) return false;
    }
    return true;
}

std::optional<foundation::Cookie> AccessTokenCookie::make(const std::string& token, const std::string& siteUrl,
                                                          double now) {
    if (!isAcceptableToken(token)) return std::nullopt;
    auto url = foundation::Url::parse(siteUrl);
    if (!url || url->host().empty()) return std::nullopt;
    foundation::Cookie cookie;
    cookie.name = accessTokenKey();
    cookie.value = token;
    cookie.domain = url->host();
    cookie.path = "/";
    // An absolute time: now = 1000 gives 15553000.
    cookie.expires = now + lifetimeSeconds;
    return cookie;
}

}  // namespace QVSite
