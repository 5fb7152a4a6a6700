#pragma once

#include <mutex>
#include <string>

namespace cloud {

// The real-time messaging client's settings: the application id and client
// key that identify the app to the hosted messaging service. Set once at
// start-up and read when the client connects. Neither is ever printed.
// Safe from any thread.
class MessagingClient {
public:
    static void setApplicationId(std::string applicationId, std::string clientKey);
    static std::string applicationId();
    static std::string clientKey();
    static bool isConfigured();
    // Forgets both; for tests.
    static void reset();

private:
    struct Settings {
        std::mutex mutex;
        std::string applicationId;
        std::string clientKey;
    };
    static Settings& settings();
};

}  // namespace cloud
