#pragma once

#include <memory>
#include <ostream>

#include "QVSite/Runner/LaunchOptions.h"

namespace QVSite {
class AppDelegate;
struct Environment;
}

namespace QVSite::Runner {

// Runs the app as a process: points the bundle, the sandbox and the network where the
// options say, starts the web engine, hands launching to the application delegate and
// runs the main queue, until the script ends (or quits) or, without one, the person
// closes the app's desktop window; SIGINT or SIGTERM ends either. However it ends, the
// app is terminated as the system terminates it (Termination), and a second signal
// meanwhile ends the process at once.
class AppLauncher {
public:
    // The process's exit status: 0 after a clean run, 1 when the script failed,
    // 2 when the options or the environment do not allow a start.
    static int run(const Environment& environment, const LaunchOptions& options, std::ostream& out, std::ostream& err);
};

}  // namespace QVSite::Runner
