#pragma once

#include <optional>
#include <string>

namespace kits {

// The usage-statistics client. The app starts it once per run with its application key
// and an optional channel. UsageStatisticsClient is the running system's; tests hand the
// app one of their own.
class UsageStatistics {
public:
    struct Configuration {
        // 24 hexadecimal digits.
        std::string appKey;
        std::optional<std::string> channelId;
    };

    virtual ~UsageStatistics() = default;

    // Whether start and refusals write a console line.
    virtual void setLogEnabled(bool enabled) = 0;
    virtual bool isLogEnabled() const = 0;

    // Starts the client. Refused (false) when it already runs or the key is not 24
    // hexadecimal digits; the running configuration then stays as it was.
    virtual bool start(const Configuration& configuration) = 0;
    virtual bool isStarted() const = 0;
    // The configuration the client runs with; absent until it has started.
    virtual std::optional<Configuration> configuration() const = 0;
};

}  // namespace kits
