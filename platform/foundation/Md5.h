#pragma once

#include <string>
#include <string_view>

namespace foundation {

// MD5 digests, for the request signatures the platform's services expect (not for secrecy).
class Md5 {
public:
    // Lower-case hexadecimal digest of the bytes of text.
    static std::string hex(std::string_view text);
};

}  // namespace foundation
