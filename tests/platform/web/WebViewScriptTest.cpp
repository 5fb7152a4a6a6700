/*
 * Checks how a web view and native code talk through JavaScript: evaluated values and errors come
 * back as JSON or error codes, and posted messages and alerts reach native handlers. The tests
 * load a page, run script in it with evaluate, then poll with waitFor until a recorder or delegate
 * has noted the effect. Messages and alerts are raised by the page's own functions, so they are
 * looked for in the recorder or delegate and not in evaluate's answer. Tests that post from
 * window.frames[0] must first wait until that frame is ready.
 */
#include "WebTestSupport.h"
#include "foundation/Console.h"
#include "support/OversizeBodies.h"
#include "web/UserContentController.h"

namespace {

using webtest::MessageRecorder;
using webtest::RecordingDelegate;
using webtest::WebTest;

class WebViewScriptTest : public WebTest {
protected:
    // Until the messages page's frame can post.
    bool waitForTheFrame(web::WebView& view) {
        return waitFor([&] {
            // Until the frame exists, reading its post throws and the answer carries no result.
            // That is why result is checked before boolean() is read: the poll just tries again.
            auto ready = evaluate(view, "typeof window.frames[0].post === 'function'");
            return ready.result && ready.result->boolean();
        });
    }
};

TEST_F(WebViewScriptTest, EvaluatedValuesArriveAsJson) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto view = makeWebView();
    view->setNavigationDelegate(delegate);
    view->load(fixture->pageUrl("basic.html"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); }));

    struct Case {
        const char* script;
        const char* json;  // nullptr: no value
    };
    // null and undefined part ways here: null is a value that dumps as "null", while undefined
    // gives neither a value nor an error.
    const Case cases[] = {
        {"1 + 1", "2"},
        {"1.5", "1.5"},
        {"'text'", "\"text\""},
        {"true", "true"},
        {"null", "null"},
        {"undefined", nullptr},
        {"[1, 'b', null]", "[1,\"b\",null]"},
        {"({a: {b: [true]}, c: 'd'})", "{\"a\":{\"b\":[true]},\"c\":\"d\"}"},
        {"document.title", "\"Basic page\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto answer = evaluate(*view, c.script);
        // An undefined answer has no result and no error, so this flag alone tells it from an
        // answer that never came.
        ASSERT_TRUE(answer.answered);
        // The streamed text is evaluated only when the check fails, so error is dereferenced only
        // when it is set.
        EXPECT_FALSE(answer.error) << answer.error->description;
        if (c.json) {
            ASSERT_TRUE(answer.result);
            EXPECT_EQ(answer.result->dump(), c.json);
        } else {
            EXPECT_FALSE(answer.result);
        }
    }
}

TEST_F(WebViewScriptTest, AnExceptionOrAFunctionIsAnError) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto view = makeWebView();
    view->setNavigationDelegate(delegate);
    view->load(fixture->pageUrl("basic.html"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); }));

    auto thrown = evaluate(*view, "throw new Error('boom')");
    ASSERT_TRUE(thrown.error);
    EXPECT_FALSE(thrown.result);
    EXPECT_EQ(thrown.error->code, web::WebError::javaScriptExceptionOccurred);
    EXPECT_NE(thrown.error->description.find("boom"), std::string::npos) << thrown.error->description;

    // A failed lookup counts as an exception just like an explicit throw, and gives the same code.
    auto missing = evaluate(*view, "TOLVARZ.api.page_info()");
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->code, web::WebError::javaScriptExceptionOccurred);

    // These scripts run without throwing, but their values are not plain data. One function inside
    // an object spoils the whole value: the second script is refused outright, where
    // JSON.stringify would drop f and give {"n":1}.
    for (const char* script : {"(function () {})", "({f: function () {}, n: 1})"}) {
        SCOPED_TRACE(script);
        auto unsupported = evaluate(*view, script);
        ASSERT_TRUE(unsupported.error);
        EXPECT_FALSE(unsupported.result);
        EXPECT_EQ(unsupported.error->code, web::WebError::javaScriptResultTypeIsUnsupported);
    }
}

TEST_F(WebViewScriptTest, EvaluationWithoutACompletionStillRuns) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto view = makeWebView();
    view->setNavigationDelegate(delegate);
    view->load(fixture->pageUrl("basic.html"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); }));
    view->evaluateJavaScript("document.title = 'changed'");
    // With no completion to wait for, the changed title is the sign that the script ran.
    EXPECT_TRUE(waitFor([&] { return view->title() == "changed"; }));
}

TEST_F(WebViewScriptTest, AMessageCarriesItsBodyAsJsonAndItsFrame) {
    auto recorder = std::make_shared<MessageRecorder>();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto view = openMessages(recorder, delegate);

    evaluate(*view, "post({n: 1, s: 'x', list: [true, null]})");
    evaluate(*view, "postNothing()");
    evaluate(*view, "post('just text')");
    // The size must be asserted before the messages are indexed below.
    ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == 3; }));
    const auto& first = recorder->messages[0];
    EXPECT_EQ(first.name, "probe");
    // Keys come out sorted, not in the order posted: n, s, list becomes list, n, s.
    EXPECT_EQ(first.body.dump(), R"({"list":[true,null],"n":1,"s":"x"})");
    EXPECT_TRUE(first.frameInfo.isMainFrame);
    EXPECT_EQ(first.frameInfo.url, fixture->pageUrl("messages.html"));
    EXPECT_TRUE(recorder->messages[1].body.isNull());
    EXPECT_EQ(recorder->messages[2].body.string(), "just text");
}

TEST_F(WebViewScriptTest, ASubFramesMessageSaysItIsNotTheMainFrame) {
    auto recorder = std::make_shared<MessageRecorder>();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto view = openMessages(recorder, delegate);
    ASSERT_TRUE(waitForTheFrame(*view));

    evaluate(*view, "window.frames[0].post({from: 'frame'})");
    // A frame cannot pass itself off as the main frame with an envelope of its own.
    evaluate(*view,
             "window.frames[0].post({qvFrameToken: 'guess', kind: 'message', isMainFrame: true, url: 'x', body: 1})");
    ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == 2; }));
    EXPECT_EQ(recorder->messages[0].body.dump(), R"({"from":"frame"})");
    EXPECT_FALSE(recorder->messages[0].frameInfo.isMainFrame);
    EXPECT_EQ(recorder->messages[0].frameInfo.url, fixture->pageUrl("frame.html"));
    // The made-up envelope arrives whole, as the body of an ordinary message. Its isMainFrame:
    // true has no effect on frameInfo.
    EXPECT_FALSE(recorder->messages[1].frameInfo.isMainFrame);
    EXPECT_EQ(recorder->messages[1].body["qvFrameToken"].string(), "guess");
}

// Three posts are made: one from the sub-frame, a huge one from the main frame while the handler
// refuses it, and one it accepts. The handler is asked about all three but receives only the last.
TEST_F(WebViewScriptTest, AFrameTheHandlerDoesNotHearHasItsMessageDroppedUnread) {
    // Hears the main frame only, and notes every frame it was asked about.
    class MainFrameRecorder : public MessageRecorder {
    public:
        bool hearsMainFrame = true;
        std::vector<web::FrameInfo> asked;
        bool acceptsScriptMessage(const web::FrameInfo& frame) override {
            asked.push_back(frame);
            // A sub-frame is refused whatever the flag says; the flag only lets the test refuse
            // the main frame as well.
            return hearsMainFrame && frame.isMainFrame;
        }
    };
    auto recorder = std::make_shared<MainFrameRecorder>();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto view = openMessages(recorder, delegate);
    ASSERT_TRUE(waitForTheFrame(*view));

    // Capturing starts before the first post, so a line logged for any of the three is seen.
    foundation::Console::Capture console;
    evaluate(*view, "window.frames[0].post('from the frame')");
    // Not heard, so its body is never measured: no console line, though it is far too large.
    recorder->hearsMainFrame = false;
    evaluate(*view, "post(" + testsupport::readLate("'x'.repeat(20 * 1024 * 1024)") + ")");
    // The huge post must already have been put to the handler by now. Asked after this switch, it
    // would be accepted.
    recorder->hearsMainFrame = true;
    evaluate(*view, "post('from the page')");
    ASSERT_TRUE(waitFor([&] { return !recorder->messages.empty(); }));
    // The accepted message was posted last, so a size of one when it arrives means the earlier two
    // were dropped.
    ASSERT_EQ(recorder->messages.size(), 1u);
    EXPECT_EQ(recorder->messages[0].body.string(), "from the page");
    ASSERT_EQ(recorder->asked.size(), 3u);
    EXPECT_FALSE(recorder->asked[0].isMainFrame);
    EXPECT_EQ(recorder->asked[0].url, fixture->pageUrl("frame.html"));
    EXPECT_TRUE(recorder->asked[1].isMainFrame);
    EXPECT_TRUE(console.lines().empty()) << console.lines().front();
}

TEST_F(WebViewScriptTest, HandlersAreHeldWeaklyAndNamesRegisterOnce) {
    auto recorder = std::make_shared<MessageRecorder>();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto configuration = fixture->configuration();
    auto& controller = *configuration->userContentController;
    EXPECT_TRUE(controller.addScriptMessageHandler(recorder, "probe"));
    // A taken name and an empty name are both refused with false, and the list of names below
    // shows that neither call left an entry.
    EXPECT_FALSE(controller.addScriptMessageHandler(recorder, "probe"));
    EXPECT_FALSE(controller.addScriptMessageHandler(recorder, ""));
    EXPECT_TRUE(controller.addScriptMessageHandler(recorder, "second"));
    EXPECT_EQ(controller.scriptMessageHandlerNames(), (std::vector<std::string>{"probe", "second"}));

    auto view = makeWebView({0, 0, 320, 240}, configuration);
    view->setNavigationDelegate(delegate);
    view->load(fixture->pageUrl("messages.html"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); }));
    std::weak_ptr<MessageRecorder> weak = recorder;
    // This drops the test's only strong reference. If the controller or the view held another,
    // weak would not expire.
    recorder.reset();
    EXPECT_TRUE(weak.expired());
    // Posting to a handler that is gone must not throw: the script's value is its last expression,
    // reached only if post(1) returns.
    auto answer = evaluate(*view, "post(1); 'posted'");
    ASSERT_TRUE(answer.result);
    EXPECT_EQ(answer.result->string(), "posted");
}

TEST_F(WebViewScriptTest, AnAlertWaitsForTheDelegatesCompletion) {
    auto recorder = std::make_shared<MessageRecorder>();
    auto delegate = std::make_shared<RecordingDelegate>();
    std::function<void()> pending;
    // Keeping the completion without calling it holds the alert open for as long as the test
    // wants.
    delegate->alert = [&](const std::string&, std::function<void()> completion) { pending = std::move(completion); };
    auto view = openMessages(recorder, delegate);

    // The timer lets evaluate's script finish first. Raised directly, the alert would block the
    // very script whose answer evaluate is waiting for.
    evaluate(*view, "setTimeout(function () { raiseAlert('hello'); post('after'); }, 0)");
    ASSERT_TRUE(waitFor([&] { return delegate->has("alert:hello"); }));
    ASSERT_TRUE(pending);
    // The page's script stands still until the panel is closed.
    EXPECT_FALSE(waitFor([&] { return !recorder->messages.empty(); }, 0.3));
    pending();
    // The repeated call is deliberate: a completion may be called twice, and the page must still
    // post 'after' just once.
    pending();
    ASSERT_TRUE(waitFor([&] { return !recorder->messages.empty(); }));
    EXPECT_EQ(recorder->messages.front().body.string(), "after");

    // A completion dropped unanswered closes the panel too.
    delegate->alert = [](const std::string&, std::function<void()>) {};
    evaluate(*view, "setTimeout(function () { raiseAlert('dropped'); post('after drop'); }, 0)");
    // Exactly two messages, 'after' and 'after drop', also shows that the doubled completion above
    // caused no extra post.
    ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == 2; }));
    EXPECT_TRUE(delegate->has("alert:dropped"));
}

}  // namespace
