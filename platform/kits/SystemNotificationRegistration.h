#pragma once

#include <deque>
#include <mutex>
#include <optional>

#include "kits/NotificationRegistration.h"

namespace kits {

// The running system's notification service. This desktop has no permission prompt and
// no push service: a permission request waits for an answer that the system never gives,
// and no device token or notification arrives. Safe from any thread.
class SystemNotificationRegistration : public NotificationRegistration {
public:
    void requestAuthorization(unsigned options, AuthorizationHandler handler) override;
    std::optional<bool> authorizationGranted() const override;

private:
    struct Pending {
        unsigned options = 0;
        AuthorizationHandler handler;
    };

    mutable std::mutex mutex_;
    // Kept, as the system keeps a request it has not answered.
    std::deque<Pending> pending_;
};

}  // namespace kits
