#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/LoopbackPlatform.h"

namespace testsupport {

// The platform's site endpoints of the configuration service, taught to a fake
// platform: the general application settings "/app/<site id>/general-app" on the
// production and test API hosts, and the site's public information
// "/site/ajax-site-public-info" on the production and test web hosts. The public
// information answers 400 when "site_id" is not the site's and 403 when the
// User-Agent is not the app's native one, as the platform does.
class FakeSiteApi {
public:
    struct NavEntry {
        std::string title;
        std::string link;
        std::string icon;
    };

    // The demo bundle's site id.
    explicit FakeSiteApi(LoopbackPlatform& platform, std::string siteId = "10001");

    // The replies the routes give from now on (any thread).
    void setGeneralApp(int status, std::string body);
    void setPublicInfo(int status, std::string body);

    // How many replies each route has made; a reply is fixed once it is counted, so a
    // test may change the next one after waiting for the count.
    int generalAppServed() const;
    int publicInfoServed() const;

    // A general-settings reply with the two site-URL members and the platform link.
    static std::string generalAppReply(const std::string& privateDomain, const std::string& siteUrl);
    // A public-information reply whose "data" holds this theme and navigation.
    static std::string publicInfoReply(const std::string& themeColor, const std::string& subColor,
                                       const std::string& navType, const std::vector<NavEntry>& items);

private:
    struct State {
        std::mutex mutex;
        FakeReply generalApp;
        FakeReply publicInfo;
        int generalAppServed = 0;
        int publicInfoServed = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
