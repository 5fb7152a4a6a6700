#pragma once

#include <string>

namespace QVSite {

// The host of the platform's application API that the configuration service
// addresses: the production host until start-up switches it to the test host.
// Safe from any thread.
std::string apiHost();

// Start-up's host choice; also lets tests put the production value back.
void setApiHost(std::string host);

}  // namespace QVSite
