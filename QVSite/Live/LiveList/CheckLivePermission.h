#pragma once

#include <functional>
#include <memory>
#include <string>

namespace QVSite {

class QVLiveController;

// Reasons the check gives when the member may not broadcast.
inline constexpr char noPhoneReason[] = "请先关联手机号，才能发起直播";
inline constexpr char notAllowedReason[] = "您的帐户没有权限发起直播";
inline constexpr char profileFailedReason[] = "get phone # failed";
inline constexpr char validationFailedReason[] = "validate phone failed";

// Whether the logged-in member may broadcast: fetches the member's own profile
// with the access token (filling in the screen's user: name, phone, avatar),
// then asks the platform whether the phone number may broadcast. The
// completion runs exactly once, on the main thread, with the answer and, when
// it is no, the reason. The screen stays busy while the check is out.
void checkLivePermission(const std::string& token, std::shared_ptr<QVLiveController> controller,
                         std::function<void(bool allowed, const std::string& reason)> completion);

}  // namespace QVSite
