/*
 * Holds the statistics configuration in the object itself and reports on it, each method taking
 * the object's mutex. start accepts the first configuration whose key is well formed; from then on
 * isStarted is true and further starts change nothing.
 */
#include "kits/UsageStatisticsClient.h"

#include <string>

#include "foundation/Console.h"

namespace kits {

namespace {

bool isAppKey(const std::string& key) {
    // The length is checked first, so an empty or short key is refused before its characters are
    // looked at; both letter cases pass.
    if (key.size() != 24) return false;
    for (char c : key) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace

void UsageStatisticsClient::setLogEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    logEnabled_ = enabled;
}

bool UsageStatisticsClient::isLogEnabled() const {
    std::lock_guard lock(mutex_);
    return logEnabled_;
}

bool UsageStatisticsClient::start(const Configuration& configuration) {
    std::string line;
    bool started = false;
    bool log = false;
    {
        std::lock_guard lock(mutex_);
        log = logEnabled_;
        // Tested before the key, so a second start is reported as already started even when its
        // key is malformed.
        if (running_) {
            line = "UsageStatistics: already started, start ignored";
        } else if (!isAppKey(configuration.appKey)) {
            line = "UsageStatistics: application key is not 24 hexadecimal digits, not started";
        } else {
            running_ = configuration;
            started = true;
            line = "UsageStatistics: started, channel " +
                   (configuration.channelId ? "\"" + *configuration.channelId + "\"" : std::string("none"));
        }
    }
    // Printed after the lock is released, using the log switch as it stood when the start was
    // decided.
    if (log) foundation::Console::print(line);
    return started;
}

bool UsageStatisticsClient::isStarted() const {
    std::lock_guard lock(mutex_);
    return running_.has_value();
}

std::optional<UsageStatistics::Configuration> UsageStatisticsClient::configuration() const {
    std::lock_guard lock(mutex_);
    return running_;
}

}  // namespace kits
