#include "QVSite/Runner/Termination.h"

#include "QVSite/App/Environment.h"
#include "dispatch/MainQueue.h"
#include "net/HttpEngine.h"
#include "ui/controllers/Application.h"

namespace QVSite::Runner {

bool Termination::run(const Environment& environment, double seconds) {
    auto& queue = environment.mainQueue;
    environment.application.terminate();
    return queue.runUntilSeconds(
        [&queue, &http = environment.http] {
            // A transfer is counted from the moment it is handed in, so one that an observer
            // started holds the end until its answer has come.
            const auto stats = http.stats();
            return stats.transfers == stats.transfersEnded && !queue.hasWorkDue();
        },
        seconds);
}

}  // namespace QVSite::Runner
