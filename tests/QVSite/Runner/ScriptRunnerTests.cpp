/*
 * Plays short scripts through the real parser and runner against a small window and checks what
 * reaches the screen, the exit status and the two output streams. The fixture builds the window
 * with a chat field and a text view, and its play helper parses a script, starts a runner and
 * turns the main queue until the runner reports a status. Tests that must change the screen while
 * a script is still running start the runner themselves and turn the queue or the test clock in
 * between. Error checks rely on the script being named s.qvs, so a message begins with that name
 * and the line that stopped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "QVSite/Runner/ScriptParser.h"
#include "QVSite/Runner/ScriptRunner.h"
#include "dispatch/MainQueue.h"
#include "foundation/NotificationCenter.h"
#include "kits/RefreshHeader.h"
#include "support/ScriptEvaluation.h"
#include "support/ServerProcess.h"
#include "support/UiTest.h"
#include "support/app/TestEnvironment.h"
#include "ui/controllers/Application.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/TapGestureRecognizer.h"
#include "ui/controls/TextField.h"
#include "ui/controls/TextView.h"
#include "ui/views/Label.h"
#include "ui/views/ScrollView.h"
#include "web/Engine.h"
#include "web/WebView.h"

namespace {

using QVSite::Runner::ScriptAction;
using QVSite::Runner::ScriptParser;
using QVSite::Runner::ScriptRunner;

// A room's chat input: the return key sends what the field holds.
struct ChatInput : ui::TextFieldDelegate {
    std::vector<std::string> sent;
    bool textFieldShouldReturn(ui::TextField& field) override {
        sent.push_back(field.text());
        // Cleared only after the text has been recorded above; the other way round, every recorded
        // message would be empty.
        field.setText("");
        return false;
    }
};

// The chat input, and a form's text view under its placeholder label.
class ScriptRunnerTest : public testsupport::UiTest {
protected:
    // The hint covers x 30 to 230 and y 210 to 230, wholly inside the text view's 20 to 320 and
    // 200 to 300, and is added after it. A script that taps the hint's words is therefore aiming
    // at a point of the text view.
    void SetUp() override {
        UiTest::SetUp();
        auto root = recorder("root");
        chat = ui::TextField::create({20, 100, 300, 30});
        chat->setPlaceholder("说点什么");
        chat->setDelegate(input);
        introduction = ui::TextView::create({20, 200, 300, 100});
        auto hint = ui::Label::create({30, 210, 200, 20});
        hint->setText("写点介绍");
        for (const std::shared_ptr<ui::View>& view :
             {std::shared_ptr<ui::View>(chat), std::shared_ptr<ui::View>(introduction),
              std::shared_ptr<ui::View>(hint)}) {
            root->view()->addSubview(view);
        }
        window = showInWindow(root);
    }
    // A status of -1 marks a script that did not parse or did not end in time, which keeps it
    // apart from the runner's own 0 and 1.
    struct Played {
        int status = -1;
        std::string out;
        std::string err;
    };
    // Runs a script to its end and gives back its status with all it wrote. A parse failure or a
    // script still running after 10 s fails the test here, yet the caller still gets a result to
    // look at.
    Played play(const std::string& script, bool reportPeakMemory = false) {
        auto parsed = ScriptParser::parse(script);
        EXPECT_TRUE(std::holds_alternative<std::vector<ScriptAction>>(parsed)) << script;
        // EXPECT_TRUE does not leave the function, and std::get on the wrong alternative would
        // throw, so a failed parse has to return here.
        if (!std::holds_alternative<std::vector<ScriptAction>>(parsed)) return {};
        // Streams cannot be copied, so the runner writes into these very objects; they are
        // declared before it and outlive this reference to it.
        std::ostringstream out, err;
        std::optional<int> status;
        auto runner = std::make_shared<ScriptRunner>(
            environment, std::get<std::vector<ScriptAction>>(std::move(parsed)), "s.qvs", out, err);
        // Switched on before start, so that it already holds for the first action.
        if (reportPeakMemory) runner->reportPeakMemoryAtSnapshots();
        runner->start([&](int result) { status = result; });
        // The runner reports through the callback, so the queue has to be turned until status is
        // filled.
        EXPECT_TRUE(dispatch::MainQueue::shared().runUntilSeconds([&] { return status.has_value(); }, 10));
        return {status.value_or(-1), out.str(), err.str()};
    }

    std::shared_ptr<ui::TextField> chat;
    std::shared_ptr<ui::TextView> introduction;
    std::shared_ptr<ui::Window> window;
    testsupport::TestEnvironment environment;
    // Made with the fixture itself, so it already exists when SetUp hands it to the chat field.
    std::shared_ptr<ChatInput> input = std::make_shared<ChatInput>();
};

// The first tap names the hint and the second a placeholder, so both ways of finding an input by
// its words are covered. In the text view, Return adds a line break and BackSpace takes the x off
// again, leaving two lines; in the chat field, Return goes to the delegate instead.
TEST_F(ScriptRunnerTest, TypedTextAndKeysReachTheFocusedFieldOrTextView) {
    Played played = play(
        "tap \"写点介绍\"\n"
        "type \"第一行\"\n"
        "key \"Return\"\n"
        "type \"第二行x\"\n"
        "key \"BackSpace\"\n"
        "tap \"说点什么\"\n"
        "type \"大家好\"\n"
        "key \"Return\"\n");
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(introduction->text(), "第一行\n第二行");
    EXPECT_EQ(input->sent, std::vector<std::string>{"大家好"}) << "return sends what the field holds";
    EXPECT_EQ(chat->text(), "");
}

TEST_F(ScriptRunnerTest, KeysAndTextWithoutAFocusedInputStopTheScriptAtTheirLine) {
    for (const char* line : {"key \"Return\"", "type \"你好\""}) {
        SCOPED_TRACE(line);
        // The failing line stands second between two dumps, so the expected :2: shows that lines
        // are counted and not just reported as the first.
        Played played = play(std::string("dump\n") + line + "\ndump\n");
        EXPECT_EQ(played.status, 1);
        EXPECT_NE(played.err.find("s.qvs:2: "), std::string::npos) << played.err;
        EXPECT_NE(played.err.find("no text field or text view has the focus"), std::string::npos) << played.err;
    }
}

TEST_F(ScriptRunnerTest, BackgroundAndForegroundMoveTheAppAsTheSystemDoes) {
    std::vector<std::string> posted;
    foundation::NotificationCenter::defaultCenter().addObserver(
        "", [&](const foundation::Notification& notification) { posted.push_back(notification.name); });
    Played played = play("background\nforeground\n");
    ASSERT_EQ(played.status, 0) << played.err;
    // Comparing the whole list checks the order as well as the names, and fails on a notification
    // too many.
    EXPECT_EQ(posted,
              (std::vector<std::string>{
                  ui::Application::willResignActiveNotification, ui::Application::didEnterBackgroundNotification,
                  ui::Application::willEnterForegroundNotification, ui::Application::didBecomeActiveNotification}));
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Active);

    // Each only from the state it leaves, so that a script's mistake shows where it is.
    struct Case {
        const char* script;
        const char* message;
    };
    for (const auto& c :
         {Case{"foreground\n", "s.qvs:1: foreground: the app is not in the background"},
          Case{"background\nbackground\n", "s.qvs:2: background: the app is in the background already"}}) {
        // The background case leaves the app in the background, and the foreground case needs an
        // active app to be refused, so each case starts from Active.
        ui::Application::shared().setApplicationState(ui::ApplicationState::Active);
        Played refused = play(c.script);
        EXPECT_EQ(refused.status, 1) << c.script;
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    }
}

TEST_F(ScriptRunnerTest, SwipingDownPullsTheListInFrontToRefreshIt) {
    // Played before a list is added, so that the refusal is seen on the plain form.
    Played none = play("swipe \"down\"\n");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("s.qvs:1: swipe \"down\": no list that refreshes is in front"), std::string::npos)
        << none.err;

    int refreshes = 0;
    auto list = ui::ScrollView::create({0, 320, 375, 300});
    window->rootViewController()->view()->addSubview(list);
    // The callback only counts. Nothing here ends the refresh, so the header must still be
    // refreshing once the script is over.
    auto header = kits::RefreshHeader::create([&] { ++refreshes; });
    header->attachTo(list);
    Played pulled = play("swipe \"down\"\n");
    ASSERT_EQ(pulled.status, 0) << pulled.err;
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(header->isRefreshing());
}

// A presented list whose screen takes no touches while its reply is out: a finger on a
// card lands on the navigation's view around it, and nothing happens. A tap waits until
// the screen takes touches, as a person taps again, and never lands on what is around it.
TEST_F(ScriptRunnerTest, ATapWaitsUntilTheScreenInFrontTakesTouches) {
    auto list = recorder("list");
    std::vector<std::string> taps;
    // Over the covered screen's chat field, which a touch passing through would focus.
    auto card = ui::View::create({20, 100, 300, 30});
    auto title = ui::Label::create({0, 0, 300, 30});
    title->setText("江边夜景");
    card->addSubview(title);
    auto recognizer = std::make_shared<ui::TapGestureRecognizer>();
    recognizer->addTarget([&](ui::GestureRecognizer&) { taps.push_back("card"); });
    card->addGestureRecognizer(recognizer);
    list->view()->addSubview(card);
    window->rootViewController()->present(ui::NavigationController::create(list), false);
    settle();
    // Unlike play, this returns while the script is still running, so the caller can lock and
    // unlock the screen meanwhile. The caller keeps the returned runner, and owns the status and
    // the error stream it reports to.
    auto start = [&](const std::string& script, std::optional<int>& status, std::ostream& err) {
        auto parsed = ScriptParser::parse(script);
        auto runner = std::make_shared<ScriptRunner>(environment, std::get<std::vector<ScriptAction>>(parsed), "s.qvs",
                                                     std::cout, err);
        // Capturing a reference parameter by reference binds to the caller's variable, so the
        // callback stays valid after this lambda has returned.
        runner->start([&status](int result) { status = result; });
        return runner;
    };
    // The point 170, 115 is the middle of the card: 20 + 300 / 2 and 100 + 30 / 2. The second
    // script finds the same card by its title.
    for (const char* script : {"tapat 170 115\n", "tap \"江边夜景\"\n"}) {
        SCOPED_TRACE(script);
        taps.clear();
        // Locked before the script starts, so that its first attempt already meets a screen
        // without touches.
        list->view()->setUserInteractionEnabled(false);
        std::optional<int> status;
        std::ostringstream err;
        auto runner = start(script, status, err);
        for (int i = 0; i < 5; ++i) settle();
        EXPECT_FALSE(status.has_value()) << err.str();
        list->view()->setUserInteractionEnabled(true);
        settle();
        ASSERT_EQ(status, 0) << err.str();
        // Exactly one entry: the attempts made while the screen was locked must not add up to
        // several taps once it opens.
        EXPECT_EQ(taps, std::vector<std::string>{"card"});
        EXPECT_FALSE(chat->isFirstResponder()) << "the touch passed through to the covered screen";
    }

    // A screen that stays locked stops the script with a clear message.
    taps.clear();
    list->view()->setUserInteractionEnabled(false);
    std::optional<int> status;
    std::ostringstream err;
    auto runner = start("tapat 170 115\n", status, err);
    EXPECT_TRUE(dispatch::MainQueue::shared().runUntilSeconds(
        [&] {
            // Each turn moves the test clock on by 0.1 s, so about 100 turns use up the 10 s the
            // message speaks of, well inside the bound of 60.
            clock->advanceSeconds(0.1);
            return status.has_value();
        },
        60));
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.str().find("s.qvs:1: tapat: the screen there takes no touches within 10 s"), std::string::npos)
        << err.str();
    // Giving up must not deliver the tap after all.
    EXPECT_TRUE(taps.empty());
}

// A screen fades its page out while it loads. The wait asks that page for its text all the
// same, so as to see the words as soon as it shows, but counts them only once it does.
TEST_F(ScriptRunnerTest, AWaitForAPageCountsItsWordsOnlyOnceThePageShows) {
    std::string problem;
    // The engine has to run before a web view is made; on failure, problem carries the reason into
    // the test's output.
    ASSERT_TRUE(web::Engine::start(&problem)) << problem;
    auto page = web::WebView::create({0, 320, 375, 300});
    window->rootViewController()->view()->addSubview(page);
    page->loadHTMLString("<p>欢迎来到演示站点</p>", "");
    // Loaded once it answers with its words.
    const auto given = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::ioTimeoutSeconds);
    for (;;) {
        // The body can still be missing while the document loads, so the expression falls back to
        // an empty text instead of raising an error.
        auto text = testsupport::evaluate(*page, "document.body ? document.body.innerText : ''").result;
        if (text && text->string().find("欢迎") != std::string::npos) break;
        ASSERT_LT(std::chrono::steady_clock::now(), given) << "the page never loaded";
    }
    // Faded only after the words are known to be there, so that the script can be held back by the
    // fade alone and not by loading.
    page->setAlpha(0);

    auto parsed = ScriptParser::parse("waitpage \"欢迎来到演示站点\" 60\n");
    std::ostringstream out, err;
    std::optional<int> status;
    auto runner =
        std::make_shared<ScriptRunner>(environment, std::get<std::vector<ScriptAction>>(parsed), "s.qvs", out, err);
    runner->start([&](int result) { status = result; });
    // Turns the main queue, its timers included, until the script ends or `seconds` pass.
    auto playFor = [&](double seconds) {
        return dispatch::MainQueue::shared().runUntilSeconds(
            [&] {
                clock->advanceSeconds(0.05);
                return status.has_value();
            },
            seconds);
    };
    // Long enough for the faded page to answer with its words several times over.
    playFor(2);
    EXPECT_FALSE(status.has_value()) << "a faded page counted: " << out.str() << err.str();

    page->setAlpha(1);
    // Must stop the test on failure, as there would be no status to compare below.
    ASSERT_TRUE(playFor(testsupport::ioTimeoutSeconds));
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(out.str(), "page shows \"欢迎来到演示站点\"\n");
    page->removeFromSuperview();
}

TEST_F(ScriptRunnerTest, ASnapshotReportsThePeakMemoryOnlyWhenAsked) {
    std::string folder = testsupport::makeTemporaryFolder("script-runner-snapshots");
    const std::string picture = folder + "/01-screen.png";
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        // The second round writes to the same path, so a picture left from the first would let the
        // check for its existence pass by itself.
        std::filesystem::remove(picture);
        Played played = play("snapshot \"" + picture + "\"\n", asked);
        EXPECT_EQ(played.status, 0) << played.err;
        EXPECT_TRUE(std::filesystem::exists(picture));
        EXPECT_EQ(played.out, "snapshot " + picture + "\n");
        if (!asked) {
            EXPECT_EQ(played.err, "");
            continue;
        }
        const std::string prefix = "timing: peak resident memory by " + picture + ": ";
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix. It asserts because the number is read from just behind that prefix.
        ASSERT_EQ(played.err.rfind(prefix, 0), 0u) << played.err;
        // The conversion stops at the first character that is no part of the number, so the unit
        // behind it does no harm.
        EXPECT_GT(std::stod(played.err.substr(prefix.size())), 1.0) << played.err;
        EXPECT_EQ(played.err.substr(played.err.size() - 4), " MB\n") << played.err;
    }
    testsupport::removeFolder(folder);
}

TEST_F(ScriptRunnerTest, QuitEndsTheScriptThereAsASuccess) {
    // The last line taps words that are not on the screen, so a runner that went on after quit
    // would not end with status 0.
    Played played = play("dump\nquit\ntap \"没有这个\"\n");
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_TRUE(played.err.empty()) << played.err;
}

TEST_F(ScriptRunnerTest, ATapAtAPointReachesWhatIsShownAtThatPoint) {
    // A pop-up over the screen: a dimmed layer over the whole window whose tap closes it,
    // and a picture in its middle whose tap opens a link.
    std::vector<std::string> taps;
    auto popup = recorder("popup");
    auto picture = ui::View::create({50, 158.5, 275, 350});
    auto onPicture = std::make_shared<ui::TapGestureRecognizer>();
    onPicture->addTarget([&](ui::GestureRecognizer&) { taps.push_back("picture"); });
    picture->addGestureRecognizer(onPicture);
    popup->view()->addSubview(picture);
    auto onDimmed = std::make_shared<ui::TapGestureRecognizer>();
    onDimmed->addTarget([&](ui::GestureRecognizer&) { taps.push_back("dimmed"); });
    popup->view()->addGestureRecognizer(onDimmed);
    window->rootViewController()->present(popup, false);
    settle();

    struct Case {
        const char* script;
        std::vector<std::string> taps;
    };
    // The picture covers x 50 to 325 and y 158.5 to 508.5. The first point is within its width but
    // above it, at y 47, so it falls on the dimmed layer; the second is close to its middle.
    for (const Case& c : {Case{"tapat 323 47\n", {"dimmed"}}, Case{"tapat 187 333\n", {"picture"}}}) {
        SCOPED_TRACE(c.script);
        taps.clear();
        auto played = play(c.script);
        EXPECT_EQ(played.status, 0) << played.err;
        // One entry per tap: the picture lies inside the dimmed view, yet a tap on it must not set
        // off that view's recognizer too.
        EXPECT_EQ(taps, c.taps);
    }
}

}  // namespace
