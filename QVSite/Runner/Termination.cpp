#include "QVSite/Runner/Termination.h"

#include "dispatch/MainQueue.h"
#include "net/HttpEngine.h"
#include "ui/Application.h"

namespace QVSite::Runner {

bool Termination::run(double seconds) {
    auto& queue = dispatch::MainQueue::shared();
    ui::Application::shared().terminate();
    return queue.runUntilSeconds(
        [&queue] {
            // A transfer is counted from the moment it is handed in, so one that an observer
            // started holds the end until its answer has come.
            const auto stats = net::HttpEngine::shared().stats();
            return stats.transfers == stats.transfersEnded && !queue.hasWorkDue();
        },
        seconds);
}

}  // namespace QVSite::Runner
