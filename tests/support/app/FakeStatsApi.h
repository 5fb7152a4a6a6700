#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/LoopbackPlatform.h"

namespace testsupport {

// The statistics ping taught to a fake platform: GET "/newInc" on the statistics host
// with the query items "traceId" and "traceKey" (400 when either is missing), answered
// 200 {"code":0}. The pings it counted are kept in arrival order.
class FakeStatsApi {
public:
    using Ping = std::pair<std::string, std::string>;  // traceId, traceKey

    explicit FakeStatsApi(LoopbackPlatform& platform);

    std::vector<Ping> pings() const;
    // The status every ping gets from now on (any thread); pings are still counted.
    void setStatus(int status);

private:
    struct State {
        mutable std::mutex mutex;
        std::vector<Ping> pings;
        int status = 200;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
