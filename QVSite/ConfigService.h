#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "net/SimpleClient.h"

namespace QVSite {

// The app's one configuration service: the site's identity and settings, the
// remote settings it fetches and keeps in user defaults, and every platform
// call except the live API's request classes. One shared instance, created on
// first use. Its operations are implemented in ConfigService*.cpp, one file
// per concern.
class ConfigService {
public:
    static ConfigService& shared();

    // The user-defaults key of the share configuration reply.
    const std::string ShareInfo = "ShareInfo";

    // The simple HTTP client every call of the service goes through.
    net::SimpleClient& client();

    // --- Site identity, API host, general settings (ConfigService.cpp) ---

    // --- Site configuration cache (ConfigServiceSiteConfig.cpp) ---

    // --- Remote notice, launch advertisement (ConfigServiceRemoteConfig.cpp) ---

    // --- Loading animation (ConfigServiceLoading.cpp) ---

    // --- Push service, statistics, current user (ConfigServicePush.cpp, ConfigServiceStatistics.cpp,
    //     ConfigServiceCurrentUser.cpp) ---

    // --- WeChat log-in, upload, share configuration (ConfigServiceWechat.cpp, ConfigServiceUpload.cpp,
    //     ConfigServiceShare.cpp) ---

private:
    ConfigService() = default;

    std::unique_ptr<net::SimpleClient> client_;
    std::once_flag clientOnce_;
};

}  // namespace QVSite
