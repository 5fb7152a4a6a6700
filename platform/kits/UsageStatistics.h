#pragma once

#include <optional>
#include <string>

namespace kits {

// The usage-statistics client. The app starts it once per run with its application key
// and an optional channel; it records that configuration and sends nothing anywhere
// (the hosted statistics service has no stand-in on this platform). The key is never
// printed. Safe from any thread.
class UsageStatistics {
public:
    struct Configuration {
        // 24 hexadecimal digits.
        std::string appKey;
        std::optional<std::string> channelId;
    };

    // Whether start and refusals write a console line.
    static void setLogEnabled(bool enabled);
    static bool isLogEnabled();

    // Starts the client. Refused (false) when it already runs or the key is not 24
    // hexadecimal digits; the running configuration then stays as it was.
    static bool start(const Configuration& configuration);
    static bool isStarted();
    // The configuration the client runs with; absent until it has started.
    static std::optional<Configuration> configuration();

    // The test side.
    class TestDriver {
    public:
        // Back to a client that was never started, with logging off.
        static void reset();
        // Calls of start, accepted or not, since the last reset.
        static int startCalls();
    };
};

}  // namespace kits
