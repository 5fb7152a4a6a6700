#include "cloud/MessagingClient.h"

namespace cloud {

MessagingClient::Settings& MessagingClient::settings() {
    static Settings* settings = new Settings();
    return *settings;
}

void MessagingClient::setApplicationId(std::string applicationId, std::string clientKey) {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    s.applicationId = std::move(applicationId);
    s.clientKey = std::move(clientKey);
}

std::string MessagingClient::applicationId() {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    return s.applicationId;
}

std::string MessagingClient::clientKey() {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    return s.clientKey;
}

bool MessagingClient::isConfigured() {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    return !s.applicationId.empty() && !s.clientKey.empty();
}

void MessagingClient::reset() { setApplicationId({}, {}); }

}  // namespace cloud
