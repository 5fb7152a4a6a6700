#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "QVSite/Services/ApiConnection.h"
#include "net/SimpleClient.h"

namespace QVSite {

// The push service's device registration, member binding and open reports. Every request
// is signed with the bundle's push id and key at the wall clock's time.
class PushClient : public std::enable_shared_from_this<PushClient> {
public:
    // User default holding the device token of the last successful registration without a member.
    inline static const std::string deviceTokenKey = "DeviceToken";

    PushClient(foundation::Bundle& bundle, std::shared_ptr<ApiConnection> api, foundation::UserDefaults& defaults);

    // Registers the device token with the push service: bound to memberId when it is not
    // empty, else for the device alone, storing the token under deviceTokenKey once the
    // service accepts it. Nothing is sent without the bundle's push id and key. Returns at once.
    void registerPushDevice(const std::string& deviceToken, const std::string& memberId);
    // Registers the stored device token again for memberId (for the device alone when it is
    // empty); nothing without a stored token.
    void bindStoredDeviceToken(const std::string& memberId);
    // Removes the member binding of the stored device token.
    void unbindPushUser();
    // Tells the push service that the notification messageId was opened.
    void reportPushReceived(const std::string& messageId);
    // Lower-case hexadecimal MD5 of the text's bytes: the push requests' signature.
    static std::string md5Hex(std::string_view text);

private:
    foundation::Bundle& bundle_;
    std::shared_ptr<ApiConnection> api_;
    foundation::UserDefaults& defaults_;
};

}  // namespace QVSite
