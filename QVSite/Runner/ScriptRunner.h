#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "QVSite/App/Environment.h"
#include "QVSite/Runner/ScriptAction.h"

namespace ui {
class Window;
}
namespace web {
class WebView;
}

namespace QVSite::Runner {

// Plays a parsed UI script against the application's key window, one action after
// the other on the main queue, the queue running in between (pages load, animations
// end, replies arrive). Answers, output, the view dumps and the text each wait for a
// page saw go to `out`; the first action that fails stops the run with a message
// naming its line on `err`. A tap on a screen that takes no touches yet (a list locked
// while it loads) is tried again for a while. Keys and text go to the focused input as
// the keyboard delivers them; background and foreground move the application as the
// system does.
class ScriptRunner : public std::enable_shared_from_this<ScriptRunner> {
public:
    // 0 when every action succeeded (or quit was reached), 1 when one failed.
    using Finished = std::function<void(int status)>;

    ScriptRunner(const Environment& environment, std::vector<ScriptAction> actions, std::string scriptName,
                 std::ostream& out, std::ostream& err);

    // Starts with the first action on the main queue's next turn. Main thread.
    void start(Finished finished);
    // Plays no further action and never calls `finished`. Main thread.
    void stop();
    // Each snapshot also reports on `err` the process's peak resident memory so far, as a
    // "timing: " line, so that a tour shows which screen raised it.
    void reportPeakMemoryAtSnapshots() { reportsPeakMemory_ = true; }

    // The page in front: the visible web view drawn on top in the window; null when none.
    static std::shared_ptr<web::WebView> frontWebView(const std::shared_ptr<ui::Window>& window);

private:
    using Clock = std::chrono::steady_clock;

    void next();
    void run(const ScriptAction& action);
    void succeed();
    void fail(const ScriptAction& action, const std::string& message);
    void touch(const ScriptAction& action, Clock::time_point deadline);
    void poll(const ScriptAction& action, Clock::time_point deadline);
    void pollPage(const ScriptAction& action, Clock::time_point deadline);
    void evaluate(const ScriptAction& action);
    std::shared_ptr<ui::Window> window(const ScriptAction& action);

    Environment environment_;
    std::vector<ScriptAction> actions_;
    std::string scriptName_;
    std::ostream& out_;
    std::ostream& err_;
    size_t index_ = 0;
    bool stopped_ = false;
    bool reportsPeakMemory_ = false;
    Finished finished_;
};

}  // namespace QVSite::Runner
