#pragma once

namespace QVSite {
struct Environment;
}

namespace QVSite::Runner {

// The end of the process, as the mobile system ends an app: the application posts
// will-terminate, and the main queue then runs what that started (a live broadcast's
// last status report, say) until it has settled, with no HTTP transfer in flight and no
// work due on the queue, or until the time allowed has passed. Every file the stores
// handed the file writer by then is on disk when it returns. Main thread.
class Termination {
public:
    static constexpr double allowedSeconds = 3;

    // Answers whether what will-terminate started settled within `seconds`.
    static bool run(const Environment& environment, double seconds = allowedSeconds);
};

}  // namespace QVSite::Runner
