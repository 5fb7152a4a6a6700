#pragma once

#include <string>
#include <vector>

#include "support/LoopbackPlatform.h"

namespace testsupport {

// The app's platform on loopback: its API, web, passport, push and statistics
// hosts (production and test), the mobile-site root, and any extra hosts given.
class FakePlatform : public LoopbackPlatform {
public:
    explicit FakePlatform(std::vector<std::string> extraHosts = {});

    // Every host name of the platform the app talks to, the web host first, then the extra ones.
    static std::vector<std::string> hostNames(std::vector<std::string> extraHosts = {});
    // The host name of the mobile-site root.
    static std::string mobileHost();
};

}  // namespace testsupport
