/*
 * Collects the host names the fake platform answers for and passes them to the LoopbackPlatform
 * base. The helpers are static because the list is needed before the base, and so the object, is
 * constructed.
 */
#include "support/app/FakePlatform.h"

#include "QVSite/App/Hosts.h"
#include "foundation/Url.h"

namespace testsupport {

std::string FakePlatform::mobileHost() {
    auto url = foundation::Url::parse(QVSite::Hosts::mobileRoot);
    return url ? url->host() : std::string();
}

std::vector<std::string> FakePlatform::hostNames(std::vector<std::string> extraHosts) {
    // The web host first: a web fixture on this platform serves its pages there.
    std::vector<std::string> hosts = {QVSite::Hosts::webHost,
                                      QVSite::Hosts::testWebHost,
                                      QVSite::Hosts::apiHost,
                                      QVSite::Hosts::testApiHost,
                                      mobileHost(),
                                      QVSite::Hosts::passportHost,
                                      QVSite::Hosts::pushHost,
                                      QVSite::Hosts::testPushHost,
                                      QVSite::Hosts::statsHost};
    // The vector came in by value, so its strings can be moved out. A name already in the list is
    // not filtered and appears twice.
    for (auto& host : extraHosts) hosts.push_back(std::move(host));
    return hosts;
}

FakePlatform::FakePlatform(std::vector<std::string> extraHosts) : LoopbackPlatform(hostNames(std::move(extraHosts))) {}

}  // namespace testsupport
