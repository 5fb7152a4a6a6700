/*
 * Joins scheme, API host and path into the full addresses the request classes use.
 */
#include "QVSite/Networking/LiveAPIAddress.h"

#include "QVSite/App/Hosts.h"

namespace QVSite::Networking {

// No slash is added, so path must bring its own.
std::string liveAPIAddress(const std::string& path) { return std::string("https://") + Hosts::apiHost + path; }

const std::string& sceneConfigURL() {
    static const std::string address = std::string("http://") + Hosts::apiHost + "/live/store/stream/scene/config";
    return address;
}

}  // namespace QVSite::Networking
