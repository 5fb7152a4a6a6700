/*
 * Records what each app is handed and edits the application's set of openable schemes, leaving the
 * opening itself to the base class.
 */
#include "support/ShareKitDriver.h"

namespace testsupport {

std::vector<ShareKitDriver::SharedMessage> ShareKitDriver::sharedMessages() const {
    std::lock_guard lock(mutex_);
    return shared_;
}

void ShareKitDriver::setAppInstalled(ShareTarget target, bool installed) {
    auto schemes = application_.openableSchemes();
    if (installed) {
        schemes.insert(appScheme(target));
    } else {
        schemes.erase(appScheme(target));
    }
    application_.setOpenableSchemes(std::move(schemes));
}

bool ShareKitDriver::openApp(const std::string& url, const std::optional<SharedMessage>& share) {
    if (share) {
        // The lock ends with this block, so the base class runs without it and may lead back into
        // sharedMessages without a deadlock.
        std::lock_guard lock(mutex_);
        shared_.push_back(*share);
    }
    return SystemShareKit::openApp(url, share);
}

}  // namespace testsupport
