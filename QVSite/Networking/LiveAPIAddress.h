#pragma once

#include <string>

namespace QVSite::Networking {

// "https://" + the production API host + path. The live API always addresses the
// production host, whatever host the configuration service chose.
std::string liveAPIAddress(const std::string& path);

// The scene-configuration endpoint, which the platform serves over plain http;
// its GET and POST share this one address.
const std::string& sceneConfigURL();

}  // namespace QVSite::Networking
