/*
 * Plays the person and the push service towards an application under test. Permission requests
 * queue up in pending_ until answerAuthorization() takes them from the front, and settings
 * registrations are read from the application's own list, with settingsAnswered_ marking how far
 * they are answered. The mutex guards this state but is released before a handler or the delegate
 * is called, so these may call back into the driver.
 */
#include "support/NotificationRegistrationDriver.h"

#include <thread>

namespace testsupport {

void NotificationRegistrationDriver::requestAuthorization(unsigned options, AuthorizationHandler handler) {
    std::lock_guard lock(mutex_);
    pending_.push_back({options, std::move(handler)});
}

std::optional<bool> NotificationRegistrationDriver::authorizationGranted() const {
    std::lock_guard lock(mutex_);
    return granted_;
}

std::vector<unsigned> NotificationRegistrationDriver::pendingAuthorizations() const {
    std::lock_guard lock(mutex_);
    std::vector<unsigned> options;
    for (const auto& request : pending_) options.push_back(request.options);
    return options;
}

bool NotificationRegistrationDriver::answerAuthorization(bool granted, std::optional<std::string> error) {
    // The request is moved out of the queue under the lock and answered after it, so a handler can
    // ask for authorization again without a deadlock.
    Pending request;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return false;
        request = std::move(pending_.front());
        pending_.pop_front();
        // A failed request leaves the earlier answer in place.
        if (!error) granted_ = granted;
    }
    // An error overrides the grant: with granted true and an error, the handler gets false and
    // authorizationGranted() keeps its earlier value.
    bool answer = granted && !error;
    // The join keeps the locals captured by reference alive until the handler returns. A handler
    // that waits for the calling thread would therefore never finish.
    std::thread([&] {
        if (request.handler) request.handler(answer, error);
    }).join();
    return true;
}

int NotificationRegistrationDriver::answerUserNotificationSettings(unsigned allowedTypes) {
    const auto& requests = application_.userNotificationSettingsRequests();
    std::vector<unsigned> answers;
    {
        std::lock_guard lock(mutex_);
        // The application was reset since the last answer: its requests start over.
        if (settingsAnswered_ > requests.size()) settingsAnswered_ = 0;
        // Each answer keeps the types both asked for and allowed: a request for 7 with 5 allowed
        // is answered with 5.
        for (size_t i = settingsAnswered_; i < requests.size(); ++i) answers.push_back(requests[i] & allowedTypes);
        // The requests are marked as answered before the delegate hears of them. If it registers
        // again from its callback, that request is left for the next call.
        settingsAnswered_ = requests.size();
    }
    for (unsigned types : answers) {
        toDelegate([types](Delegate& delegate) { delegate.didRegisterUserNotificationSettings(types); });
    }
    return static_cast<int>(answers.size());
}

bool NotificationRegistrationDriver::deliverDeviceToken(std::vector<uint8_t> token) {
    if (!application_.isRegisteredForRemoteNotifications()) return false;
    // The lambda owns the token, so the delegate's argument does not depend on this function's
    // parameter.
    toDelegate([token = std::move(token)](Delegate& delegate) { delegate.didRegisterForRemoteNotifications(token); });
    return true;
}

bool NotificationRegistrationDriver::failRemoteRegistration(std::string description) {
    if (!application_.isRegisteredForRemoteNotifications()) return false;
    toDelegate([description = std::move(description)](Delegate& delegate) {
        delegate.didFailToRegisterForRemoteNotifications(description);
    });
    return true;
}

void NotificationRegistrationDriver::deliverNotification(foundation::Json payload, ui::ApplicationState state) {
    // The state is set before the delivery, so a delegate that asks for it while handling the
    // notification sees the one the test chose.
    if (application_.applicationState() != state) application_.setApplicationState(state);
    toDelegate([payload = std::move(payload)](Delegate& delegate) { delegate.didReceiveRemoteNotification(payload); });
}

}  // namespace testsupport
