#pragma once

#include <string>

namespace QVSite {

// The keychain key of the member's access token, and the name of the site cookie that carries it.
inline const std::string& accessTokenKey() {
    static const std::string key = "access_token";
    return key;
}

}  // namespace QVSite
