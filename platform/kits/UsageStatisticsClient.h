#pragma once

#include <mutex>
#include <optional>

#include "kits/UsageStatistics.h"

namespace kits {

// The usage-statistics client of this platform: it records its configuration and sends
// nothing anywhere (the hosted statistics service has no stand-in on this platform). The
// key is never printed. Safe from any thread.
class UsageStatisticsClient : public UsageStatistics {
public:
    void setLogEnabled(bool enabled) override;
    bool isLogEnabled() const override;
    bool start(const Configuration& configuration) override;
    bool isStarted() const override;
    std::optional<Configuration> configuration() const override;

private:
    mutable std::mutex mutex_;
    bool logEnabled_ = false;
    std::optional<Configuration> running_;
};

}  // namespace kits
