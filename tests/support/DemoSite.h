#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/FakeAppConfigApi.h"
#include "support/FakePassportApi.h"
#include "support/FakePlatform.h"
#include "support/FakePushService.h"
#include "support/FakeShareApi.h"
#include "support/FakeSiteApi.h"
#include "support/FakeStatsApi.h"
#include "support/FakeStoreLookup.h"
#include "support/FakeUploadApi.h"
#include "support/FakeWechatApi.h"
#include "support/ProxyServer.h"

namespace testsupport {

// The demo site on the fake platform: its Chinese pages (demo-pages/) under the site host, the
// platform's settings for one navigation type, a launch advertisement and a notice,
// push and statistics endpoints, and a passport whose log-in form signs the demo
// member in. The proxy lets the web engine reach the same hosts.
class DemoSite {
public:
    struct Options {
        std::string navType = "t1";
        std::string password = "demo";
    };
    // The site's own host, as the bundle's config.qv names it.
    static constexpr const char* siteHost = "demo.quovanta.example";

    explicit DemoSite(const Options& options);

    FakePlatform& platform() { return platform_; }
    ProxyServer& proxy() { return proxy_; }

    // The arguments that point the app at this platform: connect-to entries for every
    // host, the certificate authority to trust, the engine's proxy and server certificate.
    // Certificate files are written to folder.
    std::vector<std::string> appArguments(const std::string& folder) const;

    // The navigation types the platform can be asked for.
    static bool isNavType(const std::string& text);

private:
    void servePages();
    void servePassport(const std::string& password);

    FakePlatform platform_;
    ProxyServer proxy_;
    std::string memberToken_;
    FakeSiteApi site_{platform_};
    FakeAppConfigApi appConfig_{platform_};
    FakeShareApi share_;
    FakePushService push_{platform_};
    FakeStatsApi stats_{platform_};
    FakeStoreLookup store_;
    FakePassportApi passport_{platform_};
    FakeUploadApi upload_{platform_};
    FakeWechatApi wechat_{platform_};
};

}  // namespace testsupport
