#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/CookieStorage.h"

namespace QVSite {

// The "access_token" cookie the site's pages and the platform read: the
// member's token for the site URL's host and its subdomains, path "/", kept
// 180 days.
class AccessTokenCookie {
public:
    static constexpr double lifetimeSeconds = 15552000;
    static constexpr size_t maxTokenLength = 4096;

    // A token that can travel as one cookie value: at most maxTokenLength
    // printable cookie octets (no blank, quote, comma, semicolon or backslash).
    // The empty token passes.
    static bool isAcceptableToken(std::string_view token);

    // The cookie for the site URL at `now` (seconds since 1970); none when the
    // site URL has no host or the token is not acceptable.
    static std::optional<foundation::Cookie> make(const std::string& token, const std::string& siteUrl, double now);
};

}  // namespace QVSite
