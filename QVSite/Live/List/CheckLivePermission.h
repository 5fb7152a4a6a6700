#pragma once

#include <functional>
#include <memory>
#include <string>

#include "QVSite/Live/LiveUser.h"

namespace kits {
class ImageCache;
}

namespace QVSite {

// The screen a permission check runs for, naming the site and the member whose profile
// the check fills in.
class LivePermissionScreen {
public:
    virtual ~LivePermissionScreen() = default;
    virtual std::string permissionSiteId() const = 0;
    virtual std::shared_ptr<LiveUser> permissionUser() const = 0;
};

// Reasons the check gives when the member may not broadcast.
inline constexpr char noPhoneReason[] = "请先关联手机号，才能发起直播";
inline constexpr char notAllowedReason[] = "您的帐户没有权限发起直播";
inline constexpr char profileFailedReason[] = "get phone # failed";
inline constexpr char validationFailedReason[] = "validate phone failed";

// Whether the logged-in member may broadcast: fetches the member's own profile
// with the access token (filling in the screen's user: name, phone, avatar),
// then asks the platform whether the phone number may broadcast. The
// completion runs exactly once, on the main thread, with the answer and, when
// it is no, the reason. The check runs beside the screen and never makes it busy:
// its requests may take long, and the screen stays usable meanwhile.
// The avatar comes through `images`.
void checkLivePermission(kits::ImageCache& images, const std::string& token,
                         std::shared_ptr<LivePermissionScreen> controller,
                         std::function<void(bool allowed, const std::string& reason)> completion);

}  // namespace QVSite
