#pragma once

#include <vector>

#include "QVSite/Services/ConfigService.h"

namespace testsupport {

// A configuration service of the test's own, with nothing cached or downloading, on
// the process's bundle, user defaults and keychain. Like the app's shared one it is
// never destroyed: a reply may still arrive on its client's thread after the test.
inline QVSite::ConfigService& freshConfigService() {
    static auto* kept = new std::vector<QVSite::ConfigService*>();
    kept->push_back(new QVSite::ConfigService());
    return *kept->back();
}

}  // namespace testsupport
