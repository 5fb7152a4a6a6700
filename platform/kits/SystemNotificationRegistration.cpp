/*
 * Stores each permission request with its handler under the lock, calls no handler, and reports
 * the grant as unanswered.
 */
#include "kits/SystemNotificationRegistration.h"

namespace kits {

void SystemNotificationRegistration::requestAuthorization(unsigned options, AuthorizationHandler handler) {
    std::lock_guard lock(mutex_);
    pending_.push_back({options, std::move(handler)});
}

std::optional<bool> SystemNotificationRegistration::authorizationGranted() const { return std::nullopt; }

}  // namespace kits
