#include "QVSite/Runner/Termination.h"

#include "QVSite/App/Environment.h"
#include "dispatch/MainQueue.h"
#include "foundation/FileWriter.h"
#include "net/HttpEngine.h"
#include "ui/controllers/Application.h"

namespace QVSite::Runner {

bool Termination::run(const Environment& environment, double seconds) {
    auto& queue = environment.mainQueue;
    environment.application.terminate();
    const bool settled = queue.runUntilSeconds(
        [&queue, &http = environment.http] {
            // A transfer is counted from the moment it is handed in, so one that an observer
            // started holds the end until its answer has come.
            const auto stats = http.stats();
            return stats.transfers == stats.transfersEnded && !queue.hasWorkDue();
        },
        seconds);
    // The process ends without running exit handlers: what the stores handed the writer
    // (a setting or a cookie that a last answer brought) is put on disk here.
    foundation::FileWriter::shared().flush();
    return settled;
}

}  // namespace QVSite::Runner
