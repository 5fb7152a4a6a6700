/*
 * Decides whether a member may broadcast through two requests in sequence. The first fetches the
 * member's profile and writes it into the screen's user; the second sends the phone number found
 * there for validation. A failed request or an empty phone number ends the chain early with its
 * own reason, and each outcome is reported through finish.
 */
#include "QVSite/Live/List/CheckLivePermission.h"

#include "QVSite/Live/ConsoleMasking.h"
#include "QVSite/Live/LiveProfile.h"
#include "QVSite/Networking/CommunityURL.h"
#include "QVSite/Networking/GetSelfInfoRequest.h"
#include "QVSite/Networking/ValidatePhoneRequest.h"
#include "foundation/Console.h"

namespace QVSite {

namespace {

using Completion = std::function<void(bool, const std::string&)>;

// Lets callers pass an empty completion; calling an empty std::function would throw.
void finish(const Completion& completion, bool allowed, const std::string& reason) {
    if (completion) completion(allowed, reason);
}

// Reads the phone back from the controller's user, so the profile must have been stored there
// first.
void validatePhone(const std::shared_ptr<LivePermissionScreen>& controller, const Completion& completion) {
    auto request = ValidatePhoneRequest::create(
        controller->permissionSiteId(), controller->permissionUser()->phone.value_or(""),
        [completion](const foundation::Json& reply) {
            foundation::Console::print("phone validated");
            bool valid = reply["valid"].boolean();
            // The reason is empty exactly when the answer is yes.
            finish(completion, valid, valid ? "" : notAllowedReason);
        },
        [completion](const std::string&) {
            foundation::Console::print(validationFailedReason);
            finish(completion, false, validationFailedReason);
        });
    request->send();
}

}  // namespace

void checkLivePermission(kits::ImageCache& images, const std::string& token,
                         std::shared_ptr<LivePermissionScreen> controller,
                         std::function<void(bool allowed, const std::string& reason)> completion) {
    if (!controller) return;
    auto request = std::make_shared<GetSelfInfoRequest>(
        net::HttpMethod::GET, clubMeURL(), std::nullopt, std::nullopt, token,
        [&images, controller, completion](const foundation::Json& reply) {
            foundation::Console::print("phone # got");
            auto user = controller->permissionUser();
            // The user is filled in before the phone is checked, so a member without a phone
            // number still gets a name and avatar. The console line below dereferences name and
            // phone and relies on these assignments.
            user->name = reply["nick"].string();
            user->phone = reply["mobile"].string();
            user->avatarURL = LiveProfile::avatarAddress(reply, "mid");
            LiveProfile::fetchAvatar(images, user);
            foundation::Console::print("username=" + *user->name + " --- phone=" + maskedPhone(*user->phone));
            if (user->phone->empty()) {
                finish(completion, false, noPhoneReason);
                return;
            }
            validatePhone(controller, completion);
        },
        [completion](const std::string&) {
            foundation::Console::print(profileFailedReason);
            finish(completion, false, profileFailedReason);
        });
    request->send();
}

}  // namespace QVSite
