/*
 * Posts message bodies from a real page to the "probe" handler and checks which arrive and which
 * are refused with a console line. Each test runs its script through postFromThePage, then posts a
 * small marker and waits for it, so whatever was posted earlier has been delivered or refused by
 * then. The recorder and the captured console are what the checks read; a test with several rounds
 * clears the one and makes the other anew for each. The sizes come from MessageBodyLimit's own
 * constants, so the cases move with the limits.
 */
#include <functional>

#include "WebTestSupport.h"
#include "foundation/Console.h"
#include "support/OversizeBodies.h"
#include "web/MessageBodyLimit.h"

namespace {

using testsupport::oversizeBodies;
using testsupport::readLate;
using web::MessageBodyLimit;
using webtest::MessageRecorder;
using webtest::RecordingDelegate;
using webtest::WebTest;

// Everything in a refusal's console line before its reason. refusals() matches it as a prefix, and
// the last test adds the reason to get the whole line.
constexpr const char* kRefusedLine = "page message \"probe\" refused: ";

class MessageBodyLimitTest : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check openMessages would run on a fixture that was not made.
        if (IsSkipped() || HasFatalFailure()) return;
        view = openMessages(recorder, delegate);
    }

    // Runs a page script that must answer "posted" without throwing into the page.
    void postFromThePage(const std::string& script) {
        // The script's value is its last expression, so the answer is 'posted' when the post
        // before it returned normally.
        auto answer = evaluate(*view, script + "; 'posted'");
        ASSERT_TRUE(answer.answered);
        ASSERT_FALSE(answer.error) << answer.error->description;
        EXPECT_EQ(answer.result ? answer.result->string() : "", "posted");
    }

    // A plain message after the one under test, which must still arrive.
    void expectTheNextMessageArrives(const std::string& text) {
        // A fatal failure in a helper leaves just the helper, so callers wrap each call in this
        // macro to stop as well.
        ASSERT_NO_FATAL_FAILURE(postFromThePage("post('" + text + "')"));
        // Delivery is asynchronous, hence the wait. The empty check comes first because back()
        // needs an element.
        ASSERT_TRUE(waitFor([&] {
            return !recorder->messages.empty() && recorder->messages.back().body.string() == text;
        })) << recorder->messages.size()
            << " messages";
    }

    // Keeps the captured lines that begin with kRefusedLine, in their order, so other console
    // output does not disturb the counts.
    static std::vector<std::string> refusals(const foundation::Console::Capture& console) {
        std::vector<std::string> found;
        for (const auto& line : console.lines()) {
            if (line.starts_with(kRefusedLine)) found.push_back(line);
        }
        return found;
    }

    std::shared_ptr<MessageRecorder> recorder = std::make_shared<MessageRecorder>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<web::WebView> view;
};

// Crosses each route with each oversize body. Whichever side refuses the body, the marker alone
// may be recorded.
TEST_F(MessageBodyLimitTest, AnOversizeBodyNeverReachesTheHandlerWhicheverWayItIsPosted) {
    struct Route {
        const char* name;
        std::function<std::string(const std::string& body)> script;
        // The body itself reaches the engine, rather than the frame's refusal of it.
        bool bodyReachesTheEngine;
    };
    const Route routes[] = {
        {"posted by the page", [](const std::string& body) { return "post(" + body + ")"; }, false},
        {"posted with a fresh frame's own postMessage",
         [](const std::string& body) {
             // A new iframe has JavaScript objects of its own, so the postMessage on its handler's
             // prototype is not the page's function. call() applies it to the page's own probe
             // handler, and the frame is removed once the post is made.
             return "var frame = document.createElement('iframe'); document.body.appendChild(frame); "
                    "Object.getPrototypeOf(frame.contentWindow.webkit.messageHandlers.probe).postMessage.call("
                    "window.webkit.messageHandlers.probe, " +
                    body + "); frame.remove()";
         },
         false},
        {"read late, past the frame script's measure",
         [](const std::string& body) { return "post(" + readLate(body) + ")"; }, true},
    };
    // Runs on across both loops, so the marker texts differ ("after 1", "after 2") and a late
    // marker from one round cannot end the wait of the next.
    int round = 0;
    for (const auto& route : routes) {
        for (const auto& body : oversizeBodies()) {
            SCOPED_TRACE(std::string(body.name) + ", " + route.name);
            recorder->messages.clear();
            foundation::Console::Capture console;
            ASSERT_NO_FATAL_FAILURE(postFromThePage(route.script(body.script)));
            const std::string next = "after " + std::to_string(++round);
            ASSERT_NO_FATAL_FAILURE(expectTheNextMessageArrives(next));
            // One message means the marker alone. The dump is cut to 200 characters because a body
            // that did get through would be huge.
            ASSERT_EQ(recorder->messages.size(), 1u) << recorder->messages.front().body.dump().substr(0, 200);
            EXPECT_EQ(recorder->messages.front().body.string(), next);
            auto lines = refusals(console);
            // Here the engine drops the body itself and no refusal line is written. The streamed
            // front() is evaluated only if the check fails, when there is a line to show.
            if (route.bodyReachesTheEngine && body.droppedByTheEngine) {
                EXPECT_TRUE(lines.empty()) << lines.front();
                continue;
            }
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines.front().find(body.refusal), std::string::npos) << lines.front();
        }
    }
}

TEST_F(MessageBodyLimitTest, BodiesUpToTheLimitsArriveWholeOnBothSidesOfTheFrameScript) {
    const std::string limit = std::to_string(MessageBodyLimit::maxUnits);
    // Writes a script for arrays nested to the given depth: top is the first level and each turn
    // from i = 1 adds one, so nested(3) yields [[[]]].
    auto nested = [](int levels) {
        return "(function () { var top = [], at = top; for (var i = 1; i < " + std::to_string(levels) +
               "; i++) { at.push([]); at = at[0]; } return top; })()";
    };
    // Follows the first element down and counts the arrays on the way, so [[[]]] gives 3.
    auto levelsOf = [](foundation::Json value) {
        int levels = 0;
        for (; value.isArray(); value = value[0]) ++levels;
        return levels;
    };
    // The read-late wrapper {late: body} adds seven units (itself, its member's name and the
    // body's own unit) and one level, so the engine's side is held to its limits exactly.
    struct Case {
        const char* name;
        std::string script;
        bool arrives;
        // Called just for cases that arrive, so the refused ones can leave it null.
        std::function<void(const foundation::Json&)> check;
    };
    // The cases come in pairs, one exactly at a limit and one a step past it. A text counts one
    // unit besides its characters, so limit - 1 characters fill the limit and limit characters
    // exceed it.
    const Case cases[] = {
        {"500 picture addresses",
         "post((function () { var urls = []; for (var i = 0; i < 500; i++) "
         "urls.push('https://cdn.example/pictures/' + i + '.png'); return {pictureUrls: urls, startPicIndex: 3}; })())",
         true,
         [](const foundation::Json& body) {
             EXPECT_EQ(body["pictureUrls"].array().size(), 500u);
             EXPECT_EQ(body["startPicIndex"].integer(), 3);
         }},
        {"a text of all the units", "post('x'.repeat(" + limit + " - 1))", true,
         [&](const foundation::Json& body) { EXPECT_EQ(body.string().size(), MessageBodyLimit::maxUnits - 1); }},
        {"a text one unit over", "post('x'.repeat(" + limit + "))", false, nullptr},
        {"all the levels", "post(" + nested(MessageBodyLimit::maxDepth) + ")", true,
         [&](const foundation::Json& body) { EXPECT_EQ(levelsOf(body), MessageBodyLimit::maxDepth); }},
        {"one level too many", "post(" + nested(MessageBodyLimit::maxDepth + 1) + ")", false, nullptr},
        {"read late: all the units", "post(" + readLate("'x'.repeat(" + limit + " - 7)") + ")", true,
         [&](const foundation::Json& body) {
             EXPECT_EQ(body["late"].string().size(), MessageBodyLimit::maxUnits - 7);
         }},
        {"read late: one unit over", "post(" + readLate("'x'.repeat(" + limit + " - 6)") + ")", false, nullptr},
        {"read late: all the levels", "post(" + readLate(nested(MessageBodyLimit::maxDepth - 1)) + ")", true,
         [&](const foundation::Json& body) { EXPECT_EQ(levelsOf(body["late"]), MessageBodyLimit::maxDepth - 1); }},
        {"read late: one level too many", "post(" + readLate(nested(MessageBodyLimit::maxDepth)) + ")", false, nullptr},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->messages.clear();
        foundation::Console::Capture console;
        ASSERT_NO_FATAL_FAILURE(postFromThePage(c.script));
        ASSERT_NO_FATAL_FAILURE(expectTheNextMessageArrives("after " + std::to_string(++round)));
        // A body that arrives is recorded ahead of the marker, making two messages and no refusal.
        // A refused one leaves the marker and one refusal line.
        ASSERT_EQ(recorder->messages.size(), c.arrives ? 2u : 1u);
        EXPECT_EQ(refusals(console).size(), c.arrives ? 0u : 1u);
        if (c.arrives) c.check(recorder->messages.front().body);
    }
}

TEST_F(MessageBodyLimitTest, ABodyTheFrameCannotReadIsRefusedWithoutThrowingIntoThePage) {
    foundation::Console::Capture console;
    // The getter throws when the body is read, so there is nothing to measure. postFromThePage
    // also checks that the error does not come out of post().
    ASSERT_NO_FATAL_FAILURE(postFromThePage("post({get broken() { throw new Error('unreadable'); }})"));
    ASSERT_NO_FATAL_FAILURE(expectTheNextMessageArrives("after"));
    EXPECT_EQ(recorder->messages.size(), 1u);
    auto lines = refusals(console);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front(), std::string(kRefusedLine) + "its body cannot be measured");
}

}  // namespace
