#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Json.h"
#include "ui/Application.h"

namespace kits {

// The system's side of user notifications: the permission prompt, the answer to a
// remote-notification registration (the device token or a failure), and notifications
// that arrive for the app. The app registers through ui::Application; this kit answers
// those registrations. Everything the delegate hears comes on the main queue, except the
// permission answer, which comes on a thread of the kit's own as the platform gives it.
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

    static NotificationRegistration& shared();

    // Held weakly.
    void setDelegate(const std::shared_ptr<Delegate>& delegate);
    // Asks the person whether the app may notify with options (ui::UserNotificationType bits).
    // The answer arrives later, once, on a thread that is not the main thread.
    void requestAuthorization(unsigned options, AuthorizationHandler handler);
    // The last answer given; absent before the person was first asked and answered.
    std::optional<bool> authorizationGranted() const;

    // The test side: plays the person and the push service. Main thread.
    class TestDriver {
    public:
        // Options of the permission requests not answered yet, oldest first.
        static std::vector<unsigned> pendingAuthorizations();
        // Answers the oldest pending request on the kit's own thread and returns once the
        // handler has run; false when none is pending.
        static bool answerAuthorization(bool granted, std::optional<std::string> error = std::nullopt);
        // Answers every settings registration the application made and not yet answered,
        // allowing allowedTypes of what each asked for; the number answered.
        static int answerUserNotificationSettings(unsigned allowedTypes);
        // Hands the delegate a device token for the application's remote registration;
        // false (nothing delivered) when the application has not registered.
        static bool deliverDeviceToken(std::vector<uint8_t> token);
        static bool failRemoteRegistration(std::string description);
        // Puts the application in state and hands the delegate the payload.
        static void deliverNotification(foundation::Json payload, ui::ApplicationState state);
        // No delegate, nothing pending or answered.
        static void reset();
    };

private:
    NotificationRegistration() = default;
    void toDelegate(std::function<void(Delegate&)> call);

    struct Pending {
        unsigned options = 0;
        AuthorizationHandler handler;
    };

    mutable std::mutex mutex_;
    std::weak_ptr<Delegate> delegate_;
    std::deque<Pending> pending_;
    std::optional<bool> granted_;
    size_t settingsAnswered_ = 0;
};

}  // namespace kits
