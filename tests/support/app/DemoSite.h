#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/FakeStoreLookup.h"
#include "support/ProsodyServer.h"
#include "support/ProxyServer.h"
#include "support/RtmpServer.h"
#include "support/app/DemoBroadcast.h"
#include "support/app/FakeAppConfigApi.h"
#include "support/app/FakeLiveApi.h"
#include "support/app/FakePassportApi.h"
#include "support/app/FakePlatform.h"
#include "support/app/FakePushService.h"
#include "support/app/FakeShareApi.h"
#include "support/app/FakeSiteApi.h"
#include "support/app/FakeStatsApi.h"
#include "support/app/FakeUploadApi.h"
#include "support/app/FakeWechatApi.h"

namespace testsupport {

// The demo site on the fake platform: its Chinese pages (demo-pages/) under the site host, the
// platform's settings for one navigation type, a launch advertisement and a notice,
// push and statistics endpoints, a passport whose log-in form signs a member in (the
// demo member by default, or the member 小林 as the account "xiaolin", each with a
// token of its own), and the live rooms of two other members, which the demo member
// may join with a broadcast of its own. When the messaging client has its keys (the
// app's build keys, set before the site is made), a Prosody server under the
// app's messaging domain carries the rooms' chat, with an account for every demo
// member. The proxy lets the web engine reach the same hosts.
class DemoSite {
public:
    struct Options {
        std::string navType = "t1";
        std::string password = "demo";
        // The live room's stream really broadcast (RTMP and storage servers), with a replay.
        bool broadcast = false;
        // Broadcasts the app starts are pushed to an RTMP server on loopback (the live
        // room's own, with broadcast); else to an address that serves nothing.
        bool appBroadcasts = false;
    };
    // The site's own host, as the bundle's config.qv names it.
    static constexpr const char* siteHost = "demo.quovanta.example";
    // The bundle's "QVSiteId": the site the platform's calls name.
    static constexpr const char* siteId = "10001";
    // A member the passport signs in: the log-in form's account name, the member's id and nickname.
    struct Account {
        const char* name;
        const char* memberId;
        const char* nick;
    };
    // The demo member first: the form's default account.
    static constexpr Account accounts[] = {{"demo", "20001", "演示会员"}, {"xiaolin", "20002", "小林"}};

    // Gives the messaging client the app build's own keys when the build has valid ones, so that
    // a site made afterwards runs the chat that the build's app signs in to. Whether it did.
    static bool useBuildMessagingKeys();

    explicit DemoSite(const Options& options);
    ~DemoSite();
    DemoSite(const DemoSite&) = delete;
    DemoSite& operator=(const DemoSite&) = delete;

    FakePlatform& platform() { return platform_; }
    // The launch advertisement, notice and loading settings the platform serves.
    FakeAppConfigApi& appConfig() { return appConfig_; }
    ProxyServer& proxy() { return proxy_; }
    // The chat service; none without messaging keys.
    ProsodyServer* chat() { return chat_.get(); }

    // The arguments that point the app at this platform: connect-to entries for every
    // host, the certificate authority to trust, the engine's proxy and server certificate.
    // Certificate files are written to folder.
    std::vector<std::string> appArguments(const std::string& folder) const;

    // The navigation types the platform can be asked for.
    static bool isNavType(const std::string& text);
    // The site's pages, scripts and style sheet in the source tree.
    static std::filesystem::path pagesFolder();

private:
    // The access token of a member who can sign in; empty for the others.
    std::string tokenOf(const std::string& memberId) const;
    void servePages();
    void serveMemberPage();
    void servePassport(const std::string& password);
    void serveLiveRooms(bool broadcast);
    std::unique_ptr<ProsodyServer> startChat();

    FakePlatform platform_;
    ProxyServer proxy_;
    // The access token of each of `accounts`, in the same order.
    std::vector<std::string> tokens_;
    FakeSiteApi site_{platform_};
    FakeAppConfigApi appConfig_{platform_};
    FakeShareApi share_;
    FakePushService push_{platform_};
    FakeStatsApi stats_{platform_};
    FakeStoreLookup store_;
    FakePassportApi passport_{platform_};
    FakeUploadApi upload_{platform_};
    FakeWechatApi wechat_{platform_};
    std::unique_ptr<ProsodyServer> chat_ = startChat();
    FakeLiveApi live_{platform_, chat_.get()};
    std::unique_ptr<DemoBroadcast> broadcast_;
    std::unique_ptr<RtmpServer> appRtmp_;
};

}  // namespace testsupport
