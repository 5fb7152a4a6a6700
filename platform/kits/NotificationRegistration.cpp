/*
 * Carries calls from whichever thread over to a weakly held delegate on the main queue.
 */
#include "kits/NotificationRegistration.h"

#include "dispatch/MainQueue.h"

namespace kits {

void NotificationRegistration::setDelegate(const std::shared_ptr<Delegate>& delegate) {
    std::lock_guard lock(slot_->mutex);
    slot_->delegate = delegate;
}

void NotificationRegistration::toDelegate(std::function<void(Delegate&)> call) {
    dispatch::MainQueue::shared().post([slot = slot_, call = std::move(call)] {
        std::shared_ptr<Delegate> delegate;
        {
            std::lock_guard lock(slot->mutex);
            delegate = slot->delegate.lock();
        }
        // The lock is released by now, so the call may itself set another delegate without
        // deadlock.
        if (delegate) call(*delegate);
    });
}

}  // namespace kits
