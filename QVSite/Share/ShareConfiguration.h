#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "kits/ShareKit.h"
#include "foundation/UserDefaults.h"
#include "QVSite/Services/ApiConnection.h"
#include "net/SimpleClient.h"

namespace QVSite {

// The site's share ids (WeChat, Weibo, QQ): fetched from the platform, kept in user
// defaults, and registered with the share kit over the bundle's built-in ones.
class ShareConfiguration : public std::enable_shared_from_this<ShareConfiguration> {
public:
    // The user-defaults key of the share configuration reply.
    inline static const std::string shareInfoKey = "ShareInfo";
    // Members of the share configuration reply, and the Info.plist keys of the built-in ids, by
    // position: WeChat application id, Weibo application key, QQ application id.
    inline static const std::vector<std::string> shareIdKeys = {"weixin_id", "weibo_id", "qq_id"};
    inline static const std::vector<std::string> defaultShareIdInfoKeys = {"QVShareWechatAppId", "QVShareWeiboAppKey",
                                                                           "QVShareQQAppId"};

    ShareConfiguration(foundation::Bundle& bundle, std::shared_ptr<ApiConnection> api,
                       foundation::UserDefaults& defaults, dispatch::MainQueue& queue, kits::ShareKit& shareKit);

    // The built-in ids from the bundle's Info.plist, by position ("" for one it lacks).
    static std::vector<std::string> defaultShareIds(foundation::Bundle& bundle);
    // Fetches the site's share ids, keeps a JSON reply under shareInfoKey and then registers the
    // platforms on the main queue, whatever the outcome. Without "QVSiteId" nothing happens;
    // without "QVRequestToken" no request is sent but the platforms are still registered.
    void fetchShareConfig();
    // Registers WeChat, Weibo and QQ with the share kit: the stored reply's non-empty top-level
    // id of each, else the built-in one (a platform with neither is left unregistered).
    void registerSharePlatforms();

private:
    void registerOnMainQueue();

    foundation::Bundle& bundle_;
    std::shared_ptr<ApiConnection> api_;
    foundation::UserDefaults& defaults_;
    dispatch::MainQueue& queue_;
    kits::ShareKit& shareKit_;
};

}  // namespace QVSite
