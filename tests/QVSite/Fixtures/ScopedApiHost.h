#pragma once

#include <string>

#include "QVSite/Services/ApiHost.h"

namespace qvtest {

// Puts an API host in force for a scope and the one before back on destruction, also when a
// failed assertion ends the test early.
class ScopedApiHost {
public:
    explicit ScopedApiHost(std::string host) : previous_(QVSite::apiHost()) { QVSite::setApiHost(std::move(host)); }
    ~ScopedApiHost() { QVSite::setApiHost(previous_); }
    ScopedApiHost(const ScopedApiHost&) = delete;
    ScopedApiHost& operator=(const ScopedApiHost&) = delete;

    void set(std::string host) { QVSite::setApiHost(std::move(host)); }

private:
    std::string previous_;
};

}  // namespace qvtest
