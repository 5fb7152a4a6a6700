#pragma once

#include <string>
#include <vector>

#include "QVSite/Site/AccessTokenCookie.h"

namespace qvtest {

// Tokens that may never reach a Cookie header: each would name other cookies, break the
// header, or be read differently by the servers. Looser checks let the first ones through.
inline std::vector<std::string> refusedAccessTokens() {
    std::vector<std::string> tokens = {"a,b=c", "a b", "a\"b", "a\\b", "tok; admin=1", "tok\r\nX-Evil: 1", "令牌"};
    tokens.push_back(std::string(QVSite::AccessTokenCookie::maxTokenLength + 1, 'a'));
    return tokens;
}

}  // namespace qvtest
