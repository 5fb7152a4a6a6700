#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Json.h"

namespace kits {

// The system's side of user notifications: the permission prompt, the answer to a
// remote-notification registration (the device token or a failure), and notifications
// that arrive for the app. The app registers through ui::Application; the system answers
// those registrations through this service. Everything the delegate hears comes on the
// main queue, except the permission answer, which comes on a thread of the system's own.
// SystemNotificationRegistration is the running system's; tests drive one of their own.
class NotificationRegistration {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // The kinds the person allowed, after ui::Application::registerUserNotificationSettings.
        virtual void didRegisterUserNotificationSettings(unsigned /*types*/) {}
        // The push service's token for this device, as bytes.
        virtual void didRegisterForRemoteNotifications(const std::vector<uint8_t>& /*deviceToken*/) {}
        virtual void didFailToRegisterForRemoteNotifications(const std::string& /*description*/) {}
        // A notification's payload; the application's state at arrival is ui::Application's.
        virtual void didReceiveRemoteNotification(const foundation::Json& /*payload*/) {}
    };
    // granted, and the error text when asking failed.
    using AuthorizationHandler = std::function<void(bool granted, const std::optional<std::string>& error)>;

    virtual ~NotificationRegistration() = default;

    // Held weakly.
    void setDelegate(const std::shared_ptr<Delegate>& delegate);
    // Asks the person whether the app may notify with options (ui::UserNotificationType bits).
    // The answer arrives later, once, on a thread that is not the main thread.
    virtual void requestAuthorization(unsigned options, AuthorizationHandler handler) = 0;
    // The last answer given; absent before the person was first asked and answered.
    virtual std::optional<bool> authorizationGranted() const = 0;

protected:
    // Runs call with the delegate on the main queue; the delegate is looked up when the
    // call runs, so one that is gone by then hears nothing.
    void toDelegate(std::function<void(Delegate&)> call);

private:
    // Shared with the posted calls, so that a call still queued when the service goes finds it.
    struct DelegateSlot {
        std::mutex mutex;
        std::weak_ptr<Delegate> delegate;
    };
    std::shared_ptr<DelegateSlot> slot_ = std::make_shared<DelegateSlot>();
};

}  // namespace kits
