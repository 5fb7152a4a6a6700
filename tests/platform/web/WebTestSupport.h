/*
 * Gives the web tests their common fixture and two recorders. WebTest starts the engine, makes the
 * servers and keeps the views; a test hands a view a RecordingDelegate, starts a load and waits
 * until the delegate's lists show what it expects. Those lists grow until a test clears them, so a
 * wait for a second "finish" needs the events cleared first. Delegates and handlers are to be set
 * before the load, or early events are missed.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dispatch/MainQueue.h"
#include "platform/LoopbackHosts.h"
#include "support/IoWait.h"
#include "support/ScriptEvaluation.h"
#include "support/WebFixture.h"
#include "web/Engine.h"
#include "web/ScriptMessageHandler.h"
#include "web/UserContentController.h"
#include "web/WebView.h"

namespace webtest {

// Records load events and navigation actions; answers policies through `policy` (allow by default).
class RecordingDelegate : public web::NavigationDelegate, public web::UIDelegate {
public:
    // When set, it takes over the answer completely: it has to answer the decision or keep it for
    // later, as allow() is then not called here.
    std::function<void(const web::NavigationAction&, std::shared_ptr<web::PolicyDecision>)> policy;
    // When set, it receives the completion too and becomes responsible for calling it; otherwise
    // an alert completes at once.
    std::function<void(const std::string&, std::function<void()>)> alert;
    // Short names in order of arrival, such as "start", "commit", "finish" or "alert:" followed by
    // the message.
    std::vector<std::string> events;
    std::vector<web::NavigationAction> actions;
    std::vector<web::WebError> errors;
    std::vector<web::NavigationAction> newWindows;
    // The title as read inside didFinishNavigation, one entry for each "finish", so later title
    // changes do not alter it.
    std::vector<std::string> titlesAtFinish;

    // The first decision asked for url, if any.
    const web::NavigationAction* actionFor(const std::string& url) const {
        // The result points into actions, and recording another action may move the elements. Look
        // it up again after further navigations.
        for (const auto& action : actions) {
            if (action.url == url) return &action;
        }
        return nullptr;
    }

    void decidePolicyForNavigationAction(web::WebView&, const web::NavigationAction& action,
                                         std::shared_ptr<web::PolicyDecision> decision) override {
        // Recorded before the policy runs, so a test can wait for a navigation that is then
        // cancelled or left unanswered.
        actions.push_back(action);
        if (policy) {
            // The move leaves this delegate without a reference, so a policy that lets its pointer
            // go really drops the decision.
            policy(action, std::move(decision));
        } else {
            decision->allow();
        }
    }
    void didStartProvisionalNavigation(web::WebView&) override { events.push_back("start"); }
    void didCommitNavigation(web::WebView&) override { events.push_back("commit"); }
    void didFinishNavigation(web::WebView& view) override {
        events.push_back("finish");
        titlesAtFinish.push_back(view.title());
    }
    void didFailProvisionalNavigation(web::WebView&, const web::WebError& error) override {
        events.push_back("fail-provisional");
        errors.push_back(error);
    }
    void didFailNavigation(web::WebView&, const web::WebError& error) override {
        events.push_back("fail");
        errors.push_back(error);
    }
    void runJavaScriptAlertPanel(web::WebView&, const std::string& message, const web::FrameInfo&,
                                 std::function<void()> completion) override {
        events.push_back("alert:" + message);
        if (alert) {
            alert(message, std::move(completion));
        } else {
            completion();
        }
    }
    std::shared_ptr<web::WebView> createWebView(web::WebView&, const web::NavigationAction& action) override {
        // Records the request and returns no view, so a test sees what would have opened.
        newWindows.push_back(action);
        return nullptr;
    }

    // Stays true until events is cleared, even when the event belongs to an earlier load.
    bool has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

// Keeps every message it receives.
class MessageRecorder : public web::ScriptMessageHandler {
public:
    std::vector<web::ScriptMessage> messages;
    void didReceiveScriptMessage(web::UserContentController&, const web::ScriptMessage& message) override {
        messages.push_back(message);
    }
};

// Web tests need an X display: ctest starts a private Xvfb for them. Without one
// they fail, naming what is missing.
class WebTest : public testing::Test, public testsupport::WebWaits {
protected:
    void SetUp() override {
        std::string error;
        if (!web::Engine::start(&error)) {
            // Leaves this function with fixture still null, so a derived SetUp must check for
            // failure before it uses the fixture.
            FAIL() << error;
        }
        fixture = std::make_unique<testsupport::WebFixture>(std::vector<std::string>{loopback::webHost});
    }
    void TearDown() override {
        // Web views go before the servers they talk to.
        views.clear();
        // Work still queued after the views are dropped runs here, while the fixture still exists.
        dispatch::MainQueue::shared().drain();
        fixture.reset();
    }

    std::shared_ptr<web::WebView> makeWebView(ui::Rect frame = {0, 0, 320, 240},
                                              std::shared_ptr<web::WebViewConfiguration> configuration = nullptr) {
        auto view = web::WebView::create(frame, configuration ? configuration : fixture->configuration());
        // Kept so the view lives until TearDown even if the test's own pointer goes sooner.
        views.push_back(view);
        return view;
    }


    // The messages page (with a frame) in a view whose "probe" messages go to recorder.
    std::shared_ptr<web::WebView> openMessages(const std::shared_ptr<MessageRecorder>& recorder,
                                               const std::shared_ptr<RecordingDelegate>& delegate) {
        auto configuration = fixture->configuration();
        // Registered before the view is made, so the page finds the handler from its first script
        // on.
        EXPECT_TRUE(configuration->userContentController->addScriptMessageHandler(recorder, "probe"));
        auto view = makeWebView({0, 0, 320, 240}, configuration);
        view->setNavigationDelegate(delegate);
        view->setUIDelegate(delegate);
        view->load(fixture->pageUrl("messages.html"));
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(waitFor([&] { return delegate->has("finish"); }));
        return view;
    }

    std::unique_ptr<testsupport::WebFixture> fixture;
    std::vector<std::shared_ptr<web::WebView>> views;
};

// Where a view's load stood, for a wait that ended without it.
inline std::string describe(web::WebView& view, const RecordingDelegate& delegate) {
    // Joins the events with commas, giving for instance "events=start,commit" for a load that did
    // not finish.
    std::string events;
    for (const auto& event : delegate.events) events += (events.empty() ? "" : ",") + event;
    return "events=" + events + " url=" + view.url() + " loading=" + (view.isLoading() ? "yes" : "no") +
           " progress=" + std::to_string(view.estimatedProgress()) + " title=" + view.title();
}

}  // namespace webtest
