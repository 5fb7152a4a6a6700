#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Json.h"
#include "kits/NotificationRegistration.h"
#include "ui/controllers/Application.h"

namespace testsupport {

// The notification service of a test: plays the person (the permission prompt) and the
// push service (device tokens, notifications) for the application it is given. Main thread.
class NotificationRegistrationDriver : public kits::NotificationRegistration {
public:
    explicit NotificationRegistrationDriver(ui::Application& application = ui::Application::shared())
        : application_(application) {}

    void requestAuthorization(unsigned options, AuthorizationHandler handler) override;
    std::optional<bool> authorizationGranted() const override;

    // Options of the permission requests not answered yet, oldest first.
    std::vector<unsigned> pendingAuthorizations() const;
    // Answers the oldest pending request on a thread of its own and returns once the
    // handler has run; false when none is pending.
    bool answerAuthorization(bool granted, std::optional<std::string> error = std::nullopt);
    // Answers every settings registration the application made and not yet answered,
    // allowing allowedTypes of what each asked for; the number answered.
    int answerUserNotificationSettings(unsigned allowedTypes);
    // Hands the delegate a device token for the application's remote registration;
    // false (nothing delivered) when the application has not registered.
    bool deliverDeviceToken(std::vector<uint8_t> token);
    bool failRemoteRegistration(std::string description);
    // Puts the application in state and hands the delegate the payload.
    void deliverNotification(foundation::Json payload, ui::ApplicationState state);

private:
    struct Pending {
        unsigned options = 0;
        AuthorizationHandler handler;
    };

    ui::Application& application_;
    mutable std::mutex mutex_;
    std::deque<Pending> pending_;
    std::optional<bool> granted_;
    size_t settingsAnswered_ = 0;
};

}  // namespace testsupport
