/*
 * Checks how navigations are put to the delegate and what its answers do. A click or script in the
 * page leads to an action, recorded by RecordingDelegate before its policy runs; the answer then
 * decides whether start, commit and finish follow. Tests that expect no load therefore wait for
 * the recorded action, and the others wait for "finish". Several tests begin with openLinks, which
 * leaves the earlier actions in place but clears the events.
 */
#include "WebTestSupport.h"

namespace {

using webtest::RecordingDelegate;
using webtest::WebTest;

class WebViewPolicyTest : public WebTest {
protected:
    // A web view on the links page, its frame loaded too.
    std::shared_ptr<web::WebView> openLinks(const std::shared_ptr<RecordingDelegate>& delegate) {
        auto view = makeWebView();
        view->setNavigationDelegate(delegate);
        view->setUIDelegate(delegate);
        view->load(fixture->pageUrl("links.html"));
        EXPECT_TRUE(waitFor([&] { return delegate->has("finish"); }));
        // The sub-frame is checked on its own. A new frame starts with an empty document that can
        // already count as complete, so the path is compared as well as the ready state.
        EXPECT_TRUE(waitFor([&] {
            auto loaded = evaluate(*view,
                                   "window.frames[0].document.readyState === 'complete' && "
                                   "window.frames[0].location.pathname");
            return loaded.result && loaded.result->string() == "/pages/frame.html";
        }));
        // The actions stay, so a test can still look up the first loads, while the next "finish"
        // is sure to be a new one.
        delegate->events.clear();
        return view;
    }
};

// Walks one view through each kind of navigation in turn. The link targets differ in their query,
// so actionFor, which compares whole URLs, can tell them apart.
TEST_F(WebViewPolicyTest, EachNavigationIsDescribedWithItsTypeAndTargetFrame) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto view = openLinks(delegate);
    const std::string links = fixture->pageUrl("links.html");
    const std::string frame = fixture->pageUrl("frame.html");
    const std::string target = fixture->pageUrl("target.html");

    // The app's own load, and the page's sub-frame loading with it.
    const auto* first = delegate->actionFor(links);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->navigationType, web::NavigationType::other);
    ASSERT_TRUE(first->targetFrame);
    EXPECT_TRUE(first->targetFrame->isMainFrame);
    const auto* sub = delegate->actionFor(frame);
    ASSERT_TRUE(sub);
    ASSERT_TRUE(sub->targetFrame);
    EXPECT_FALSE(sub->targetFrame->isMainFrame);

    // A link inside the sub-frame: the sub-frame navigates.
    evaluate(*view, "window.frames[0].document.getElementById('inner').click()");
    // Waits for the decision rather than a finished load, since what the action says is the point
    // here.
    ASSERT_TRUE(waitFor([&] { return delegate->actionFor(target + "?inner") != nullptr; }));
    const auto* inner = delegate->actionFor(target + "?inner");
    EXPECT_EQ(inner->navigationType, web::NavigationType::linkActivated);
    ASSERT_TRUE(inner->targetFrame);
    EXPECT_FALSE(inner->targetFrame->isMainFrame);
    // The source frame is where the link was clicked, and its URL is that of the page holding the
    // link.
    EXPECT_FALSE(inner->sourceFrame.isMainFrame);
    EXPECT_EQ(inner->sourceFrame.url, frame);

    // A link with a window target of its own: no target frame, and a new-window request follows.
    evaluate(*view, "document.getElementById('blank').click()");
    // The delegate records the window request in createWebView, and the action for the same link
    // must be on record too.
    ASSERT_TRUE(waitFor([&] { return !delegate->newWindows.empty(); }));
    const auto* window = delegate->actionFor(target + "?window");
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->targetFrame.has_value());
    EXPECT_EQ(delegate->newWindows.front().url, target + "?window");

    // A plain link in the main frame.
    delegate->events.clear();
    evaluate(*view, "document.getElementById('plain').click()");
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); }));
    // The bare address is meant: the "?inner" and "?window" actions recorded earlier do not match
    // it.
    const auto* plain = delegate->actionFor(target);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->navigationType, web::NavigationType::linkActivated);
    ASSERT_TRUE(plain->targetFrame);
    EXPECT_TRUE(plain->targetFrame->isMainFrame);
    EXPECT_TRUE(plain->sourceFrame.isMainFrame);
    EXPECT_EQ(plain->sourceFrame.url, links);
    EXPECT_EQ(view->url(), target);

    // A reload of the main frame.
    delegate->events.clear();
    view->reload();
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); }));
    EXPECT_EQ(delegate->actions.back().navigationType, web::NavigationType::reload);
}

// Runs four ways of asking for a window, each in a view of its own. Two come from a page's script
// during loading and must open nothing; two count as a tap and must reach createWebView.
TEST_F(WebViewPolicyTest, OnlyATapAsksForANewWindowNotAScriptAsItsPageLoads) {
    const std::string opener = fixture->pageUrl("opener.html");
    const std::string opened = fixture->pageUrl("target.html?opened");
    // A host other than the opener page's, so that the frame in the second case has another origin
    // than the page around it.
    const std::string otherOrigin = std::string("https://") + loopback::mobileHost + "/";
    // Counts the platform's requests for /window-asked, each comparison adding 0 or 1. The record
    // covers the whole test, so a round compares with its own earlier count.
    auto asked = [&] {
        size_t count = 0;
        for (const auto& request : fixture->platform().requests()) count += request.path == "/window-asked";
        return count;
    };
    struct Case {
        const char* name;
        std::function<void(web::WebView&, RecordingDelegate&)> act;
        // What the delegate is asked to open; empty for nothing.
        std::string window;
    };
    // The engine runs a script the app evaluates as a person's gesture, as it runs a tap's handler.
    const Case cases[] = {
        {"a script in the page as it loads", [&](web::WebView& view, RecordingDelegate&) { view.load(opener); }, ""},
        {"a script in a frame from another origin as it loads",
         [&](web::WebView& view, RecordingDelegate&) {
             // The second argument gives the outer page its address and so its origin, though its
             // text comes from here.
             view.loadHTMLString("<iframe src=\"" + opener + "\"></iframe>", otherOrigin);
         },
         ""},
        {"a tapped link with a window target",
         [&](web::WebView& view, RecordingDelegate& delegate) {
             view.load(fixture->pageUrl("links.html"));
             // A failure here leaves just the lambda; the loop then goes on to its own wait.
             ASSERT_TRUE(waitFor([&] { return delegate.has("finish"); }));
             evaluate(view, "document.getElementById('blank').click()");
         },
         fixture->pageUrl("target.html?window")},
        {"a script a tap runs",
         [&](web::WebView& view, RecordingDelegate& delegate) {
             view.load(fixture->pageUrl("basic.html"));
             ASSERT_TRUE(waitFor([&] { return delegate.has("finish"); }));
             // The trailing 0 makes the script answer with a plain number instead of what
             // window.open returns.
             evaluate(view, "window.open('/pages/target.html?tapped'); 0");
         },
         fixture->pageUrl("target.html?tapped")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<RecordingDelegate>();
        auto view = makeWebView();
        view->setNavigationDelegate(delegate);
        view->setUIDelegate(delegate);
        // Taken before the action, because the page may send its request while the action is still
        // under way.
        const size_t askedBefore = asked();
        c.act(*view, *delegate);
        if (!c.window.empty()) {
            ASSERT_TRUE(waitFor([&] { return !delegate->newWindows.empty(); }));
            EXPECT_EQ(delegate->newWindows.front().url, c.window);
            // The request must also be marked as a person's gesture, which is what separates these
            // cases from the first two.
            EXPECT_TRUE(delegate->newWindows.front().isUserGesture);
            continue;
        }
        // The engine answers a script's request for a window before the script goes on.
        ASSERT_TRUE(waitFor([&] { return asked() > askedBefore; })) << describe(*view, *delegate);
        // By now the page's script has got past its window request, so an empty list is a result
        // and not just an early look.
        EXPECT_TRUE(delegate->newWindows.empty());
        // The address must not have been put to the policy either, so the refusal comes before any
        // navigation.
        EXPECT_EQ(delegate->actionFor(opened), nullptr);
    }
}

// Gives frames and the main frame new addresses in several ways and checks which one the action
// names as its target. The cases share one page, so their addresses differ and none of these
// navigations may go through.
TEST_F(WebViewPolicyTest, ANavigationTargetsTheFrameThatReportsItNotWhateverTheMainFrameIsDoing) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto view = openLinks(delegate);
    const std::string target = fixture->pageUrl("target.html");
    const std::string added = fixture->pageUrl("basic.html");
    const std::string hop = "https://" + fixture->host() + "/hop";
    // Answers with a redirect, so the new frame first asks for /hop, which the policy allows, and
    // then for the "?hopped" address, which the case looks for and cancels.
    fixture->platform().route(fixture->host(), "GET", "/hop",
                              [&](const testsupport::CapturedRequest&, testsupport::FakeReply& reply) {
                                  reply.status = 302;
                                  reply.headers.push_back({"Location", target + "?hopped"});
                              });

    struct Case {
        const char* name;
        std::string script;
        std::string url;
        // Whether the main frame is the expected target. The last case is true although its link
        // sits in the sub-frame, so target and source are not confused.
        bool mainFrame;
    };
    const Case cases[] = {
        {"a frame added after the load",
         "var f = document.createElement('iframe'); f.src = '" + added + "'; document.body.appendChild(f)", added,
         false},
        {"a frame added after the load, redirected",
         "var h = document.createElement('iframe'); h.src = '" + hop + "'; document.body.appendChild(h)",
         target + "?hopped", false},
        {"an inline frame",
         "var g = document.createElement('iframe'); g.srcdoc = '<p>inline</p>'; document.body.appendChild(g)",
         "about:srcdoc", false},
        {"a frame sent elsewhere by the page", "window.frames[0].location.href = '" + target + "?sub'", target + "?sub",
         false},
        {"a frame's link to the whole page", "window.frames[0].document.getElementById('top').click()", target + "?top",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each is cancelled, so the page stays for the next.
        delegate->policy = [&](const web::NavigationAction& action, std::shared_ptr<web::PolicyDecision> decision) {
            // Compares with the current case through a reference. The policy is replaced at the
            // start of each round and removed after the loop, before the cases' loop variable can
            // be used out of its time.
            if (action.url == c.url) {
                decision->cancel();
            } else {
                decision->allow();
            }
        };
        // The 0 gives each script a plain value to answer with, whatever its last statement
        // yields.
        evaluate(*view, c.script + "; 0");
        ASSERT_TRUE(waitFor([&] { return delegate->actionFor(c.url) != nullptr; }));
        const auto* action = delegate->actionFor(c.url);
        ASSERT_TRUE(action->targetFrame);
        EXPECT_EQ(action->targetFrame->isMainFrame, c.mainFrame);
    }

    // Back within the page's own document asks for no decision: an inline frame the page adds
    // afterwards is still a sub-frame.
    delegate->policy = nullptr;
    auto hash = [&] {
        auto answer = evaluate(*view, "location.hash");
        return answer.result ? answer.result->string() : std::string("<none>");
    };
    evaluate(*view, "location.hash = 'a'; 0");
    // Waits for the history entry too, as goBack needs one to return to.
    ASSERT_TRUE(waitFor([&] { return hash() == "#a" && view->canGoBack(); }));
    view->goBack();
    ASSERT_TRUE(waitFor([&] { return hash().empty(); }));
    // The number of actions so far is also the index of the next one: with 9 recorded, the new
    // frame's action is actions[9]. It is read after the return is complete.
    const size_t decided = delegate->actions.size();
    evaluate(*view,
             "var k = document.createElement('iframe'); k.srcdoc = '<p>after back</p>';"
             "document.body.appendChild(k); 0");
    ASSERT_TRUE(waitFor([&] { return delegate->actions.size() > decided; }));
    const auto& afterBack = delegate->actions[decided];
    EXPECT_EQ(afterBack.url, "about:srcdoc");
    ASSERT_TRUE(afterBack.targetFrame);
    EXPECT_FALSE(afterBack.targetFrame->isMainFrame);

    // The page's script sends the whole page elsewhere.
    delegate->events.clear();
    evaluate(*view, "location.href = '" + target + "?script'; 0");
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); })) << describe(*view, *delegate);
    const auto* script = delegate->actionFor(target + "?script");
    // The pointer is tested first, so a missing action fails the check instead of being followed.
    ASSERT_TRUE(script && script->targetFrame);
    EXPECT_TRUE(script->targetFrame->isMainFrame);
    EXPECT_EQ(view->url(), target + "?script");
}

// Cancels the plain link alone and then makes an allowed load. That load gives the cancelled
// navigation time to report something, if it were going to.
TEST_F(WebViewPolicyTest, ACancelledNavigationNeitherStartsNorFinishes) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto view = openLinks(delegate);
    const std::string target = fixture->pageUrl("target.html");
    delegate->policy = [&](const web::NavigationAction& action, std::shared_ptr<web::PolicyDecision> decision) {
        if (action.url == target) {
            decision->cancel();
        } else {
            decision->allow();
        }
    };
    evaluate(*view, "document.getElementById('plain').click()");
    ASSERT_TRUE(waitFor([&] { return delegate->actionFor(target) != nullptr; }));
    // A navigation the page starts afterwards goes through, so the cancelled one had its chance to report.
    view->load(fixture->pageUrl("basic.html"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); }));
    // A start or a failure from the cancelled link would show up as an extra entry in this list.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "commit", "finish"}));
    EXPECT_EQ(view->url(), fixture->pageUrl("basic.html"));
}

TEST_F(WebViewPolicyTest, ADecisionDroppedUnansweredCancelsAndASecondAnswerIsIgnored) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto view = openLinks(delegate);
    const std::string target = fixture->pageUrl("target.html");

    // Takes the decision and lets it go on return without an answer, which has to work as a
    // cancel.
    delegate->policy = [](const web::NavigationAction&, std::shared_ptr<web::PolicyDecision>) {};
    evaluate(*view, "document.getElementById('plain').click()");
    ASSERT_TRUE(waitFor([&] { return delegate->actionFor(target) != nullptr; }));
    EXPECT_EQ(view->url(), fixture->pageUrl("links.html"));
    // openLinks cleared the events, so a "start" here could come only from the clicked link.
    EXPECT_FALSE(delegate->has("start"));

    // Cancel after allow changes nothing: the page loads.
    delegate->policy = [](const web::NavigationAction&, std::shared_ptr<web::PolicyDecision> decision) {
        // The first answer counts and marks the decision as answered at once; the cancel below
        // must then have no effect.
        decision->allow();
        EXPECT_TRUE(decision->isAnswered());
        decision->cancel();
    };
    evaluate(*view, "document.getElementById('plain').click()");
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); }));
    EXPECT_EQ(view->url(), target);
}

// Holds the decision past the delegate call and answers it from the main queue, as an app that has
// to ask someone first would.
TEST_F(WebViewPolicyTest, ADecisionMayBeAnsweredLaterOnTheMainQueue) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto view = makeWebView();
    view->setNavigationDelegate(delegate);
    std::shared_ptr<web::PolicyDecision> held;
    delegate->policy = [&](const web::NavigationAction&, std::shared_ptr<web::PolicyDecision> decision) {
        // Keeping this reference is what leaves the question open; a dropped decision counts as a
        // cancel.
        held = std::move(decision);
    };
    view->load(fixture->pageUrl("basic.html"));
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    EXPECT_FALSE(held->isAnswered());
    // Not even "start" may be reported while the decision is open.
    EXPECT_TRUE(delegate->events.empty());
    // Queued rather than called directly. The lambda refers to the local, so the test has to wait
    // below until the load is through.
    dispatch::async([&] { held->allow(); });
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); }));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "commit", "finish"}));
}

// Loads three addresses that fail for different reasons and checks that each error carries the
// right domain and code.
TEST_F(WebViewPolicyTest, LoadFailuresCarryThePlatformsCodes) {
    struct Case {
        const char* name;
        std::string url;
        int code;
    };
    // A loopback port nobody listens on.
    int closedPort = 0;
    {
        testsupport::ProxyServer probe;
        // The system gave the probe a port, and leaving this block destroys the probe, so the
        // number is of a port that was just in use and is closed again.
        closedPort = probe.port();
    }
    // The .invalid ending is reserved and has no real hosts, so the second case does not depend on
    // the network.
    std::vector<Case> cases = {
        {"refused port", "http://127.0.0.1:" + std::to_string(closedPort) + "/", web::WebError::cannotConnectToHost},
        {"unknown host", "https://nowhere.invalid/", web::WebError::cannotFindHost},
        {"unsupported scheme", "nosuchscheme://page", web::WebError::unsupportedUrl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<RecordingDelegate>();
        auto view = makeWebView();
        view->setNavigationDelegate(delegate);
        view->load(c.url);
        ASSERT_TRUE(waitFor([&] { return !delegate->errors.empty(); }));
        // The last event must be the provisional failure: the load broke off before any page was
        // committed.
        EXPECT_EQ(delegate->events.back(), "fail-provisional");
        EXPECT_EQ(delegate->errors.front().domain, web::WebError::urlErrorDomain);
        EXPECT_EQ(delegate->errors.front().code, c.code) << delegate->errors.front().description;
        EXPECT_FALSE(delegate->has("finish"));
    }
}

}  // namespace
