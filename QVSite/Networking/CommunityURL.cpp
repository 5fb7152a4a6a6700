#include "QVSite/Networking/CommunityURL.h"

#include <openssl/rand.h>

#include "QVSite/Hosts.h"
#include "foundation/Url.h"

namespace QVSite {

namespace {

// A random (version 4) UUID in the platform's upper-case 8-4-4-4-12 form.
std::string newUUIDString() {
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Ids come from other members' chat messages: escape everything that could end
// the segment, start a query, or climb out as a dot segment.
std::string pathSegment(const std::string& id) {
    std::string segment = foundation::percentEncode(id, foundation::CharacterSet::formValueAllowed);
    if (segment == "." || segment == "..") {
        std::string escaped;
        for (size_t i = 0; i < segment.size(); ++i) escaped += "%2E";
        return escaped;
    }
    return segment;
}

}  // namespace

const std::string& clubMeURL() {
    static const std::string address = std::string(Hosts::mobileRoot) + "/club/apiv1/me";
    return address;
}

std::string userProfileURL(const std::string& id) {
    return std::string(Hosts::mobileRoot) + "/club/apiv1/users/" + pathSegment(id) + "?t=" + newUUIDString();
}

}  // namespace QVSite
