#include "kits/NotificationRegistration.h"

#include <thread>

#include "dispatch/MainQueue.h"

namespace kits {

NotificationRegistration& NotificationRegistration::shared() {
    static NotificationRegistration* registration = new NotificationRegistration();
    return *registration;
}

void NotificationRegistration::setDelegate(const std::shared_ptr<Delegate>& delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

void NotificationRegistration::requestAuthorization(unsigned options, AuthorizationHandler handler) {
    std::lock_guard lock(mutex_);
    pending_.push_back({options, std::move(handler)});
}

std::optional<bool> NotificationRegistration::authorizationGranted() const {
    std::lock_guard lock(mutex_);
    return granted_;
}

void NotificationRegistration::toDelegate(std::function<void(Delegate&)> call) {
    // The delegate is looked up when the call runs: one that is gone by then hears nothing.
    dispatch::MainQueue::shared().post([this, call = std::move(call)] {
        std::shared_ptr<Delegate> delegate;
        {
            std::lock_guard lock(mutex_);
            delegate = delegate_.lock();
        }
        if (delegate) call(*delegate);
    });
}

std::vector<unsigned> NotificationRegistration::TestDriver::pendingAuthorizations() {
    auto& kit = shared();
    std::lock_guard lock(kit.mutex_);
    std::vector<unsigned> options;
    for (const auto& request : kit.pending_) options.push_back(request.options);
    return options;
}

bool NotificationRegistration::TestDriver::answerAuthorization(bool granted, std::optional<std::string> error) {
    auto& kit = shared();
    Pending request;
    {
        std::lock_guard lock(kit.mutex_);
        if (kit.pending_.empty()) return false;
        request = std::move(kit.pending_.front());
        kit.pending_.pop_front();
        // A failed request leaves the earlier answer in place.
        if (!error) kit.granted_ = granted;
    }
    bool answer = granted && !error;
    std::thread([&] {
        if (request.handler) request.handler(answer, error);
    }).join();
    return true;
}

int NotificationRegistration::TestDriver::answerUserNotificationSettings(unsigned allowedTypes) {
    auto& kit = shared();
    const auto& requests = ui::Application::shared().userNotificationSettingsRequests();
    std::vector<unsigned> answers;
    {
        std::lock_guard lock(kit.mutex_);
        // The application was reset since the last answer: its requests start over.
        if (kit.settingsAnswered_ > requests.size()) kit.settingsAnswered_ = 0;
        for (size_t i = kit.settingsAnswered_; i < requests.size(); ++i) answers.push_back(requests[i] & allowedTypes);
        kit.settingsAnswered_ = requests.size();
    }
    for (unsigned types : answers) {
        kit.toDelegate([types](Delegate& delegate) { delegate.didRegisterUserNotificationSettings(types); });
    }
    return static_cast<int>(answers.size());
}

bool NotificationRegistration::TestDriver::deliverDeviceToken(std::vector<uint8_t> token) {
    if (!ui::Application::shared().isRegisteredForRemoteNotifications()) return false;
    shared().toDelegate(
        [token = std::move(token)](Delegate& delegate) { delegate.didRegisterForRemoteNotifications(token); });
    return true;
}

bool NotificationRegistration::TestDriver::failRemoteRegistration(std::string description) {
    if (!ui::Application::shared().isRegisteredForRemoteNotifications()) return false;
    shared().toDelegate([description = std::move(description)](Delegate& delegate) {
        delegate.didFailToRegisterForRemoteNotifications(description);
    });
    return true;
}

void NotificationRegistration::TestDriver::deliverNotification(foundation::Json payload, ui::ApplicationState state) {
    auto& application = ui::Application::shared();
    if (application.applicationState() != state) application.setApplicationState(state);
    shared().toDelegate(
        [payload = std::move(payload)](Delegate& delegate) { delegate.didReceiveRemoteNotification(payload); });
}

void NotificationRegistration::TestDriver::reset() {
    auto& kit = shared();
    std::lock_guard lock(kit.mutex_);
    kit.delegate_.reset();
    kit.pending_.clear();
    kit.granted_.reset();
    kit.settingsAnswered_ = 0;
}

}  // namespace kits
