#pragma once

#include <string>

namespace QVSite {

// The keychain key of the member's access token, and the name of the site cookie that carries it.
inline const std::string& accessTokenKey() {
    static const std::string key = "access_token";
    return key;
}

// Whether a name and value travel as exactly one pair of the Cookie header: a name without "=",
// and neither holding a separator or a control character (which would also split the header).
inline bool travelsAsOneCookie(const std::string& name, const std::string& value) {
    auto clean = [](const std::string& text) {
        for (unsigned char c : text) {
            if (c == ';' || c < 0x20 || c == 0x7F) return false;
        }
        return true;
    };
    return !name.empty() && name.find('=') == std::string::npos && clean(name) && clean(value);
}

}  // namespace QVSite
