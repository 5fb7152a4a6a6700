/*
 * Keeps the usage-statistics state for the whole process: the log switch, a count of start calls
 * and the configuration accepted by start. The functions share one State and take its mutex for
 * each access. The first start with a well-formed key fixes the configuration, and later starts
 * are refused until TestDriver::reset clears it.
 */
#include "kits/UsageStatistics.h"

#include <mutex>

#include "foundation/Console.h"

namespace kits {

namespace {

struct State {
    std::mutex mutex;
    bool logEnabled = false;
    int startCalls = 0;
    std::optional<UsageStatistics::Configuration> running;
};

State& state() {
    // Allocated once and never deleted, so calls made while the process exits still find a live
    // mutex.
    static State* shared = new State();
    return *shared;
}

bool isAppKey(const std::string& key) {
    if (key.size() != 24) return false;
    for (char c : key) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace

void UsageStatistics::setLogEnabled(bool enabled) {
    std::lock_guard lock(state().mutex);
    state().logEnabled = enabled;
}

bool UsageStatistics::isLogEnabled() {
    std::lock_guard lock(state().mutex);
    return state().logEnabled;
}

bool UsageStatistics::start(const Configuration& configuration) {
    std::string line;
    bool started = false;
    bool log = false;
    {
        std::lock_guard lock(state().mutex);
        auto& s = state();
        // Counted before the checks, so refused starts are included in TestDriver::startCalls.
        ++s.startCalls;
        log = s.logEnabled;
        if (s.running) {
            line = "UsageStatistics: already started, start ignored";
        } else if (!isAppKey(configuration.appKey)) {
            line = "UsageStatistics: application key is not 24 hexadecimal digits, not started";
        } else {
            s.running = configuration;
            started = true;
            line = "UsageStatistics: started, channel " +
                   (configuration.channelId ? "\"" + *configuration.channelId + "\"" : std::string("none"));
        }
    }
    // The line is built under the lock but printed after its release, so console output does not
    // hold up other callers.
    if (log) foundation::Console::print(line);
    return started;
}

bool UsageStatistics::isStarted() {
    std::lock_guard lock(state().mutex);
    return state().running.has_value();
}

std::optional<UsageStatistics::Configuration> UsageStatistics::configuration() {
    std::lock_guard lock(state().mutex);
    return state().running;
}

void UsageStatistics::TestDriver::reset() {
    std::lock_guard lock(state().mutex);
    state().logEnabled = false;
    state().startCalls = 0;
    // Clearing the configuration is what lets the next start succeed again.
    state().running.reset();
}

int UsageStatistics::TestDriver::startCalls() {
    std::lock_guard lock(state().mutex);
    return state().startCalls;
}

}  // namespace kits
