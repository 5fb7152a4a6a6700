#include "QVSite/Networking/CommunityURL.h"

#include "QVSite/App/Hosts.h"
#include "foundation/Url.h"
#include "foundation/Uuid.h"

namespace QVSite {

namespace {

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
    return std::string(Hosts::mobileRoot) + "/club/apiv1/users/" + pathSegment(id) + "?t=" + foundation::Uuid::generate();
}

}  // namespace QVSite
