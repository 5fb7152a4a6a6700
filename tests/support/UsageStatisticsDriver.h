#pragma once

#include <atomic>
#include <optional>

#include "kits/UsageStatisticsClient.h"

namespace testsupport {

// The usage-statistics client of a test: answers as the platform's client does and
// counts the calls of start, accepted or not. Safe from any thread.
class UsageStatisticsDriver : public kits::UsageStatistics {
public:
    void setLogEnabled(bool enabled) override { client_.setLogEnabled(enabled); }
    bool isLogEnabled() const override { return client_.isLogEnabled(); }
    bool start(const Configuration& configuration) override {
        ++startCalls_;
        return client_.start(configuration);
    }
    bool isStarted() const override { return client_.isStarted(); }
    std::optional<Configuration> configuration() const override { return client_.configuration(); }

    int startCalls() const { return startCalls_.load(); }

private:
    kits::UsageStatisticsClient client_;
    std::atomic<int> startCalls_{0};
};

}  // namespace testsupport
