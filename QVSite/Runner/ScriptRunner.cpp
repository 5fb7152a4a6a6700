/*
 * Plays the actions as a chain of main-queue turns: next hands the current action to run, and an
 * action ends in succeed, which moves the index on and posts next, or in fail, which reports and
 * ends the run; quit ends it directly. Actions that have to wait (a tap on a locked screen, a wait
 * for text, a question to a page) post themselves again or finish in a callback instead of
 * blocking the queue. Those callbacks hold the runner by shared pointer and the action by
 * reference into actions_, so that vector must not change during a run.
 */
#include "QVSite/Runner/ScriptRunner.h"

#include <algorithm>
#include <sstream>

#include "dispatch/MainQueue.h"
#include "foundation/ProcessMemory.h"
#include "kits/RefreshHeader.h"
#include "ui/controllers/Application.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/Snapshot.h"
#include "ui/controllers/ViewController.h"
#include "ui/controllers/Window.h"
#include "ui/controls/Keyboard.h"
#include "ui/views/ScrollView.h"
#include "web/WebView.h"

namespace QVSite::Runner {

namespace {

// How often a wait looks again.
constexpr double pollSeconds = 0.05;

// Whether `view` is in `window` with nothing over it hidden and, unless `evenFaded`, nothing
// faded out.
bool shows(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::Window>& window, bool evenFaded = false) {
    // A view that has been taken out of the tree, or sits in another window, is ruled out first.
    if (view->window<ui::Window>() != window) return false;
    // The walk starts at the view itself and goes up to the root, because a view keeps its own
    // alpha and hidden flag when a container is hidden: a page with alpha 1 in a container with
    // alpha 0 does not show.
    for (auto v = view; v; v = v->superview()) {
        if (v->isHidden() || (!evenFaded && v->alpha() <= 0.01)) return false;
    }
    return true;
}

// The web view drawn on top in the window, or with `evenFaded` the one that will be once
// it fades in (a screen fades its page out while it loads); null when none.
std::shared_ptr<web::WebView> topWebView(const std::shared_ptr<ui::Window>& window, bool evenFaded) {
    if (!window) return nullptr;
    // Searched from the back, since the views found last are drawn over the earlier ones; the
    // first match is thus the topmost.
    auto all = ui::Probe(window).findAll<web::WebView>();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (shows(*it, window, evenFaded)) return *it;
    }
    return nullptr;
}

// How long a tap waits for the screen in front to take it.
constexpr double touchSeconds = 10;

// The views of the window's screens, those presented and those they hold.
void collectScreenViews(const std::shared_ptr<ui::ViewController>& screen, std::vector<const ui::View*>& views) {
    if (!screen) return;
    // A screen whose view is not loaded yet adds nothing itself, but its children are still
    // visited.
    if (auto view = screen->viewIfLoaded()) views.push_back(view.get());
    for (const auto& child : screen->childViewControllers()) collectScreenViews(child, views);
}

// Whether `view` lies in a screen, or a navigation bar, that takes no touches now (a list
// locked while its reply is out): a finger there lands on whatever lies around it, and
// nothing happens.
bool inLockedScreen(const ui::Window& window, const ui::View& view) {
    std::vector<const ui::View*> screens;
    collectScreenViews(window.rootViewController(), screens);
    for (const auto& presented : window.presentedViewControllers()) collectScreenViews(presented, screens);
    for (const ui::View* v = &view; v; v = v->superview().get()) {
        // A disabled view that is neither a screen's view nor a navigation bar does not count, and
        // the walk goes on upwards: a disabled label in an enabled screen is not locked, while the
        // same label in a disabled screen is.
        if (v->isUserInteractionEnabled()) continue;
        if (dynamic_cast<const ui::NavigationBar*>(v) || std::find(screens.begin(), screens.end(), v) != screens.end())
            return true;
    }
    return false;
}

// For messages only: quotes inside the text are not escaped.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string secondsText(double seconds) {
    // A stream drops trailing zeros, so 10 reads "10 s" and 0.5 reads "0.5 s", where
    // std::to_string would give "10.000000".
    std::ostringstream text;
    text << seconds << " s";
    return text.str();
}

}  // namespace

ScriptRunner::ScriptRunner(const Environment& environment, std::vector<ScriptAction> actions, std::string scriptName,
                           std::ostream& out, std::ostream& err)
    : environment_(environment),
      actions_(std::move(actions)),
      scriptName_(std::move(scriptName)),
      out_(out),
      err_(err) {}

// The runner must already be owned by a shared_ptr, or shared_from_this throws. The first step is
// posted, so `finished` is not called from within start, even for an empty script.
void ScriptRunner::start(Finished finished) {
    finished_ = std::move(finished);
    index_ = 0;
    environment_.mainQueue.post([self = shared_from_this()] { self->next(); });
}

std::shared_ptr<web::WebView> ScriptRunner::frontWebView(const std::shared_ptr<ui::Window>& window) {
    return topWebView(window, false);
}

// A step already posted or a callback still out keeps the runner alive and may yet arrive; next
// and the polling methods look at stopped_ and return. Clearing finished_ makes sure that a late
// fail has nobody to tell.
void ScriptRunner::stop() {
    stopped_ = true;
    finished_ = nullptr;
}

void ScriptRunner::next() {
    if (stopped_) return;
    if (index_ >= actions_.size()) {
        // Moved out before the call, so that it runs at most once and the runner no longer holds
        // what it captured, even if the callback lets go of the runner.
        if (auto finished = std::move(finished_)) finished(0);
        return;
    }
    run(actions_[index_]);
}

// Posting next instead of calling it keeps the stack flat however long the script is. Call it once
// per action: a second call would skip the following one.
void ScriptRunner::succeed() {
    ++index_;
    environment_.mainQueue.post([self = shared_from_this()] { self->next(); });
}

// Leaves index_ where it is and posts nothing, which is what ends the run. Callers must return
// right after it.
void ScriptRunner::fail(const ScriptAction& action, const std::string& message) {
    err_ << scriptName_ << ":" << action.line << ": " << message << std::endl;
    if (auto finished = std::move(finished_)) finished(1);
}

// On null the failure has been reported and the run is over, so callers just return.
std::shared_ptr<ui::Window> ScriptRunner::window(const ScriptAction& action) {
    auto window = environment_.application.keyWindow();
    if (!window) {
        fail(action, "the application has no key window");
        return nullptr;
    }
    // A screen lays the views out before it shows them; a person acts on what is shown.
    window->layoutIfNeeded();
    return window;
}

void ScriptRunner::run(const ScriptAction& action) {
    using Kind = ScriptAction::Kind;
    switch (action.kind) {
        // The deadline is fixed here, once, and handed through the retries; computed inside touch
        // it would move on with each try and never pass.
        case Kind::Tap:
        case Kind::TapAt:
            return touch(action, Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(touchSeconds)));
        case Kind::Swipe: {
            auto window = this->window(action);
            if (!window) return;
            if (action.text == "down") {
                // A finger pulling the front list down past its refresh header, and letting go.
                std::shared_ptr<kits::RefreshHeader> header;
                auto all = ui::Probe(window).findAll<kits::RefreshHeader>();
                for (auto it = all.rbegin(); it != all.rend() && !header; ++it) {
                    // The list is tested rather than its header, so it does not matter whether the
                    // header itself shows. A header that has no list is passed over.
                    auto list = (*it)->scrollView();
                    if (list && shows(list, window)) header = *it;
                }
                if (!header) return fail(action, "swipe \"down\": no list that refreshes is in front");
                header->pull(2 * kits::RefreshHeader::height);
                header->release();
                return succeed();
            }
            std::shared_ptr<ui::ScrollView> paged;
            auto all = ui::Probe(window).findAll<ui::ScrollView>();
            for (auto it = all.rbegin(); it != all.rend() && !paged; ++it) {
                if ((*it)->isPagingEnabled() && shows(*it, window)) paged = *it;
            }
            if (!paged) return fail(action, "swipe: no paged view is in front");
            const int page = paged->currentPage();
            // A finger moving left brings in the next page: from page 0, "left" aims at page 1,
            // and any other direction at -1, which is refused before the probe is asked.
            const int target = action.text == "left" ? page + 1 : page - 1;
            if (target < 0 || !ui::Probe(window).scrollToPage(paged, target)) {
                return fail(action, "swipe " + quoted(action.text) + ": there is no page that way");
            }
            return succeed();
        }
        case Kind::Type: {
            // Called for its check and its layout pass; the window itself is not needed, as the
            // text goes to whichever input has the focus.
            if (!this->window(action)) return;
            if (!ui::Keyboard::focusedInput()) {
                return fail(action, "type: no text field or text view has the focus (tap one first)");
            }
            if (!environment_.keyboard.type(action.text)) return fail(action, "type: the text input refused the text");
            return succeed();
        }
        case Kind::Key: {
            if (!this->window(action)) return;
            if (!environment_.keyboard.press(*ui::Keyboard::keyNamed(action.text))) {
                return fail(action, "key " + quoted(action.text) +
                                        ": no text field or text view has the focus (tap one first)");
            }
            return succeed();
        }
        case Kind::Wait:
            return poll(action, Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(action.seconds)));
        case Kind::WaitPage:
            return pollPage(action, Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(action.seconds)));
        case Kind::Eval:
            return evaluate(action);
        case Kind::Snapshot: {
            auto window = this->window(action);
            if (!window) return;
            if (!ui::writeSnapshot(*window, action.text, environment_.screen.scale())) {
                return fail(action, "snapshot: cannot write " + action.text);
            }
            out_ << "snapshot " << action.text << std::endl;
            // The peak is a high-water mark that does not fall again, so a rise between two of
            // these lines was caused between the two snapshots.
            if (reportsPeakMemory_) {
                err_ << "timing: peak resident memory by " << action.text << ": " << foundation::peakResidentMegabytes()
                     << " MB" << std::endl;
            }
            return succeed();
        }
        case Kind::Dump: {
            auto window = this->window(action);
            if (!window) return;
            out_ << ui::dumpTree(*window) << std::flush;
            return succeed();
        }
        case Kind::Pause:
            // The action counts as done only when the time is up; until then the queue goes on
            // with other work.
            environment_.mainQueue.postAfterSeconds(action.seconds, [self = shared_from_this()] { self->succeed(); });
            return;
        case Kind::Background: {
            auto& application = environment_.application;
            // Checked so that a script that has lost track of the state fails at this line instead
            // of passing over a change that did nothing.
            if (application.applicationState() == ui::ApplicationState::Background) {
                return fail(action, "background: the app is in the background already");
            }
            application.setApplicationState(ui::ApplicationState::Background);
            return succeed();
        }
        case Kind::Foreground: {
            auto& application = environment_.application;
            if (application.applicationState() != ui::ApplicationState::Background) {
                return fail(action, "foreground: the app is not in the background");
            }
            application.setApplicationState(ui::ApplicationState::Active);
            return succeed();
        }
        case Kind::Quit:
            // Ends with status 0 and without succeed, so the actions after it are not played.
            if (auto finished = std::move(finished_)) finished(0);
            return;
    }
}

// One try at a tap, repeated until the deadline. Only a refusal that may pass (a locked screen, a
// view that takes no tap) is tried again; when there is no target at all, the action fails at
// once. Each try looks the view up afresh, since the screen may have changed its views in between.
void ScriptRunner::touch(const ScriptAction& action, Clock::time_point deadline) {
    if (stopped_) return;
    auto window = this->window(action);
    if (!window) return;
    ui::Probe probe(window);
    std::string refusal;
    if (action.kind == ScriptAction::Kind::Tap) {
        // Shown text goes before accessibility labels: if one button reads "Back" and another is
        // only labelled so, the first is tapped.
        auto view = probe.findByText(action.text);
        if (!view) view = probe.findByAccessibilityLabel(action.text);
        if (!view) return fail(action, "tap " + quoted(action.text) + ": no visible view shows it");
        if (inLockedScreen(*window, *view)) {
            refusal = "tap " + quoted(action.text) + ": its screen takes no touches";
        } else if (probe.tap(view)) {
            return succeed();
        } else {
            refusal = "tap " + quoted(action.text) + ": the view takes no tap there";
        }
    } else {
        const ui::Point point{action.x, action.y};
        // The lock is looked for before the hit test, because a point in a locked screen may hit
        // nothing, and that would fail the action at once instead of waiting for the screen.
        auto under = window->visibleViewAt(point);
        if (under && inLockedScreen(*window, *under)) {
            refusal = "tapat: the screen there takes no touches";
        } else {
            auto hit = window->hitTest(point);
            // The window itself as the answer means that no view inside it took the point.
            if (!hit || hit == window) return fail(action, "tapat: nothing that takes touches is there");
            // At the point itself: the middle of a large view (a dimmed layer) may be covered.
            if (ui::Probe::touch(hit, point)) return succeed();
            refusal = "tapat: the view there takes no tap";
        }
    }
    // A screen takes no touches while it loads (a list locked until its reply): a person taps
    // again once it does.
    if (Clock::now() >= deadline) return fail(action, refusal + " within " + secondsText(touchSeconds));
    // With 0.05 s between tries and 10 s allowed, a tap is tried about 200 times at most.
    environment_.mainQueue.postAfterSeconds(
        pollSeconds, [self = shared_from_this(), &action, deadline] { self->touch(action, deadline); });
}

void ScriptRunner::poll(const ScriptAction& action, Clock::time_point deadline) {
    if (stopped_) return;
    // Asked directly and not through window(), which would fail the action: here a missing key
    // window only means looking again later.
    auto window = environment_.application.keyWindow();
    if (window) window->layoutIfNeeded();
    if (window) {
        ui::Probe probe(window);
        if (probe.findByText(action.text) || probe.findByAccessibilityLabel(action.text)) return succeed();
    }
    // Tested after the look, so even a wait of 0 s looks once, and text that is there on the last
    // look still counts.
    if (Clock::now() >= deadline) {
        return fail(action, "wait " + quoted(action.text) + ": not shown within " + secondsText(action.seconds));
    }
    environment_.mainQueue.postAfterSeconds(
        pollSeconds, [self = shared_from_this(), &action, deadline] { self->poll(action, deadline); });
}

void ScriptRunner::pollPage(const ScriptAction& action, Clock::time_point deadline) {
    if (stopped_) return;
    // Shared by both ways to miss, no page and a page without the words. The deadline is tested
    // only here, so an answer that has the words succeeds even when it comes late.
    auto retry = [self = shared_from_this(), &action, deadline] {
        if (Clock::now() >= deadline) {
            return self->fail(action, "waitpage " + quoted(action.text) + ": the front page did not show it within " +
                                          secondsText(action.seconds));
        }
        self->environment_.mainQueue.postAfterSeconds(pollSeconds,
                                                      [self, &action, deadline] { self->pollPage(action, deadline); });
    };
    // A page still loading is asked too: the engine answers once it can, so the words are
    // seen as the page shows them, not a poll later. They count only once it is in front.
    auto page = topWebView(environment_.application.keyWindow(), true);
    if (!page) return retry();
    // Held weakly, so that a question still waiting for its answer does not keep alive a page
    // whose screen has gone.
    std::weak_ptr<web::WebView> asked = page;
    page->evaluateJavaScript("document.body ? document.body.innerText : ''",
                             [self = shared_from_this(), &action, retry, asked](std::optional<foundation::Json> result,
                                                                                std::optional<web::WebError>) {
                                 auto page = asked.lock();
                                 // The page asked may still have been faded out or may have been
                                 // covered since, so it must be the front page now. The words are
                                 // matched as an exact, case-sensitive part of the page's text.
                                 if (page && frontWebView(self->environment_.application.keyWindow()) == page &&
                                     result && result->string().find(action.text) != std::string::npos) {
                                     self->out_ << "page shows " << quoted(action.text) << std::endl;
                                     return self->succeed();
                                 }
                                 retry();
                             });
}

void ScriptRunner::evaluate(const ScriptAction& action) {
    // Unlike waitpage this does not wait: a page still faded out is not in front, and the action
    // fails. Scripts put a wait before it.
    auto page = frontWebView(environment_.application.keyWindow());
    if (!page) return fail(action, "eval: no page is in front");
    page->evaluateJavaScript(action.text, [self = shared_from_this(), &action](std::optional<foundation::Json> result,
                                                                               std::optional<web::WebError> error) {
        if (error) return self->fail(action, "eval: the page answered with an error: " + error->description);
        // A script that yields no value still prints an empty line, so each eval that succeeds
        // gives output.
        self->out_ << (result ? result->rawString() : std::string()) << std::endl;
        self->succeed();
    });
}

}  // namespace QVSite::Runner
