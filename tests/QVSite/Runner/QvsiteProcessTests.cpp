#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QVSite/App/Hosts.h"
#include "cloud/MessagingClient.h"
#include "dispatch/MainQueue.h"
#include "support/ChildSignals.h"
#include "support/IoWait.h"
#include "support/MediaFileFacts.h"
#include "support/TemporaryHome.h"
#include "support/app/DemoSite.h"
#include "web/Engine.h"

// Last: X11's headers define short macros (None, Bool, Status).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The qvsite program as a process of its own, against the demo site on loopback.
class QvsiteProcessTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!web::Engine::start(&error)) {
            FAIL() << error;
        }
        folder =
            fs::temp_directory_path() / ("qvsite-run-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(folder / "platform");
        // The app signs in to chat with its build's keys, when it has any: the site carries
        // that chat, as the demo platform does, so the app never looks for the real service.
        testsupport::DemoSite::useBuildMessagingKeys();
        site = std::make_unique<testsupport::DemoSite>(testsupport::DemoSite::Options{});
        platformArguments = site->appArguments((folder / "platform").string());
    }
    void TearDown() override {
        site.reset();
        cloud::MessagingClient::reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    struct Run {
        int status = -1;
        std::string out;
        std::string err;
    };

    // Runs qvsite with the script, and these settings added to the test's environment;
    // the main queue turns while it runs, so the fixtures' waiters wake. Killed after the time-out.
    Run run(const std::string& script, double timeoutSeconds = 120, const std::vector<std::string>& environment = {}) {
        const fs::path scriptFile = folder / "script.qvs";
        std::ofstream(scriptFile) << script;
        pid_t pid = launch({"--script", scriptFile.string()}, environment);
        if (pid <= 0) return Run{};
        return collect(pid, timeoutSeconds);
    }

    // Starts qvsite with the demo site's arguments and these, in a sandbox of the test's
    // unless told to leave it to the bundle; 0 when it cannot start.
    pid_t launch(const std::vector<std::string>& extra, std::vector<std::string> environment = {},
                 bool inTestHome = true) {
        std::vector<std::string> arguments = {QVSITE_EXECUTABLE};
        if (inTestHome) arguments.insert(arguments.end(), {"--home", (folder / "home").string()});
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), platformArguments.begin(), platformArguments.end());
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        const std::string outFile = (folder / "out.txt").string();
        const std::string errFile = (folder / "err.txt").string();
        posix_spawn_file_actions_addopen(&files, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        int spawned =
            posix_spawn(&pid, argv[0], &files, testsupport::SpawnAttributes().get(), argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return 0;
        }
        return pid;
    }

    // Waits for qvsite to end, and reads what it wrote.
    Run collect(pid_t pid, double timeoutSeconds) {
        Run result;
        const std::string outFile = (folder / "out.txt").string();
        const std::string errFile = (folder / "err.txt").string();
        int status = 0;
        bool ended = dispatch::MainQueue::shared().runUntilSeconds(
            [&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutSeconds);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "qvsite did not end within " << timeoutSeconds << " s";
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = read(outFile);
        result.err = read(errFile);
        return result;
    }

    // Script lines: the demo member signs in on the platform's log-in page, then taps the
    // site's live link as a page link.
    static std::string signInAndOpenTheRoomList() {
        return "eval \"location.href = '/me'; 'to the member page'\"\n"
               "waitpage \"登录演示账号\" 60\n"
               "eval \"document.querySelector('a.action').click(); 'log-in link tapped'\"\n"
               "waitpage \"密码\" 60\n"
               "eval \"document.querySelector('button[type=submit]').click(); 'log-in sent'\"\n"
               "waitpage \"已登录\" 60\n"
               "eval \"var a = document.createElement('a'); a.href = 'quovanta://live:'; "
               "document.body.appendChild(a); a.click(); 'live link tapped'\"\n";
    }

    static std::string read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    fs::path folder;
    std::unique_ptr<testsupport::DemoSite> site;
    std::vector<std::string> platformArguments;
};

TEST_F(QvsiteProcessTest, StartsLoadsTheFirstPageAndWritesASnapshot) {
    const fs::path png = folder / "first.png";
    Run result =
        run("waitpage \"欢迎来到演示站点\" 90\n"
            "eval \"document.title\"\n"
            "snapshot \"" +
            png.string() + "\"\n");
    ASSERT_EQ(result.status, 0) << result.err;
    // A wait for a page says what it saw, before the evaluated title.
    const auto shown = result.out.find("page shows \"欢迎来到演示站点\"\n");
    ASSERT_NE(shown, std::string::npos) << result.out;
    EXPECT_NE(result.out.find("演示站点\n", shown + 1), std::string::npos) << result.out;
    std::string bytes = read(png);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // 375 x 667 points at scale 2.
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
               (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
    };
    EXPECT_EQ(be32(16), 750u);
    EXPECT_EQ(be32(20), 1334u);
    bool pageRequested = false;
    for (const auto& request : site->platform().requests()) {
        pageRequested |= request.host == testsupport::DemoSite::siteHost && request.path == "/";
    }
    EXPECT_TRUE(pageRequested);
}

TEST_F(QvsiteProcessTest, TheSignedInMembersLiveLinkOpensTheSitesRoomList) {
    Run result =
        run("waitpage \"欢迎来到演示站点\" 90\n"
            // The notice, when the platform's settings came in time to show it, closes on a tap.
            "pause 2\n"
            "tapat 325 158\n"
            "pause 1\n"
            + signInAndOpenTheRoomList() +
            "wait \"曲凡直播\" 60\n"
            // The cards show what the rooms' records carry once the list is in: the ended
            // room's length and the live room's badge. Titles come from lookups whose replies
            // do not reload the list, so they may show only at a later reload.
            "wait \"时长 01:02:05\" 60\n"
            "wait \"直播中\" 60\n"
            // The begin-broadcast button shows once the member's phone has been validated.
            "wait \"发起直播\" 60\n",
            300);
    ASSERT_EQ(result.status, 0) << result.err;
    // The room list, the permission check and the lookups, for the bundle's site and the signed-in member.
    std::size_t lists = 0, validations = 0, profiles = 0;
    for (const auto& request : site->platform().requests()) {
        if (request.path == "/live/store/stream/list/all") {
            ++lists;
            EXPECT_EQ(request.queryItems.find("siteId")->second, "10001");
        }
        validations += request.path == "/live/store/zhibo/validPhone";
        profiles += request.path.starts_with("/club/apiv1/users/");
    }
    EXPECT_EQ(lists, 1u);
    EXPECT_EQ(validations, 1u);
    EXPECT_GE(profiles, 2u);
}

TEST_F(QvsiteProcessTest, TheAppKeepsAnsweringThePageWhileTheEnginesCollectorRuns) {
    // The engine's collector pauses the app's threads with a signal while it scans their
    // stacks. Made to collect all the time, it finds at once a thread that cannot be paused,
    // which would leave the app waiting for the engine for good. The page asks for its new
    // title again and again: the app gives a page the title it reads from it once the page
    // has loaded, which replaces any that came before.
    Run result =
        run("waitpage \"欢迎来到演示站点\" 90\n"
            "eval \"setInterval(function () { document.querySelector('[data-message=setTitle]').click(); }, 200); "
            "'setTitle sent'\"\n"
            "wait \"新的标题\" 60\n",
            testsupport::ioTimeoutSeconds * 2, {"JSC_collectContinuously=1"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("setTitle sent\n"), std::string::npos) << result.out;
}

TEST_F(QvsiteProcessTest, AScriptThatCannotBeReadOrAWaitThatTimesOutStopsWithItsLine) {
    Run unreadable = run("dump\ntap 首页\n");
    EXPECT_EQ(unreadable.status, 2);
    EXPECT_NE(unreadable.err.find("script.qvs:2: tap needs a quoted text"), std::string::npos) << unreadable.err;

    Run timedOut = run("# never shown\nwait \"不存在的文字\" 0.5\ndump\n");
    EXPECT_EQ(timedOut.status, 1);
    EXPECT_NE(timedOut.err.find("script.qvs:2: wait \"不存在的文字\": not shown within 0.5 s"), std::string::npos)
        << timedOut.err;
    EXPECT_EQ(timedOut.out.find("Window"), std::string::npos);
}

// A script with no action is still a script: the app plays it (nothing) and ends, where
// without a script it would wait in its window for a person.
TEST_F(QvsiteProcessTest, AScriptWithoutActionsEndsAtOnce) {
    for (const std::string& script : {std::string(), std::string("# nothing yet\n")}) {
        SCOPED_TRACE("script \"" + script + "\"");
        Run result = run(script, 60);
        EXPECT_EQ(result.status, 0) << result.err;
    }
}

// A bundle whose property list names no site still opens the site of its "config.qv".
TEST_F(QvsiteProcessTest, ABundleWithoutASiteIdStillOpensTheSiteOfItsConfiguration) {
    const fs::path bundle = folder / "bundle";
    fs::copy(fs::path(QVSITE_EXECUTABLE).parent_path().parent_path() / "Resources", bundle,
             fs::copy_options::recursive);
    std::string info = read(bundle / "Info.plist");
    const std::string siteId = "\t<key>QVSiteId</key>\n\t<string>10001</string>\n";
    ASSERT_NE(info.find(siteId), std::string::npos);
    info.erase(info.find(siteId), siteId.size());
    std::ofstream(bundle / "Info.plist", std::ios::binary | std::ios::trunc) << info;
    std::ofstream(folder / "script.qvs") << "waitpage \"欢迎来到演示站点\" 90\n";
    const std::vector<std::string> arguments = {"--bundle", bundle.string(), "--script",
                                                (folder / "script.qvs").string()};

    // Only --home can name its sandbox then.
    pid_t pid = launch(arguments, {}, false);
    ASSERT_GT(pid, 0);
    Run refused = collect(pid, 60);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("has no Info.plist with a text QVSiteId to name the sandbox; give --home"),
              std::string::npos)
        << refused.err;

    pid = launch(arguments);
    ASSERT_GT(pid, 0);
    Run result = collect(pid, 120);
    EXPECT_EQ(result.status, 0) << result.err;
}

// Closing the terminal the app runs in ends it as SIGTERM does: through its own end, which
// tells the platform what it must know and cleans up, not killed where it stands.
TEST_F(QvsiteProcessTest, AClosedTerminalEndsTheAppCleanly) {
    std::ofstream(folder / "script.qvs") << "pause 600\n";
    pid_t pid = launch({"--script", (folder / "script.qvs").string()});
    ASSERT_GT(pid, 0);
    // Asking the platform, the app has long set up its end.
    const bool started = dispatch::MainQueue::shared().runUntilSeconds(
        [&] { return !site->platform().requests().empty(); }, testsupport::ioTimeoutSeconds);
    kill(pid, SIGHUP);
    Run result = collect(pid, 60);
    ASSERT_TRUE(started) << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
}

// The top-level window that process `pid` shows on the display; 0 while there is none.
::Window shownWindowOf(Display* display, pid_t pid) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    ::Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data && items == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<long*>(data)) == pid) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
                found = children[i];
            }
        }
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

TEST_F(QvsiteProcessTest, WithoutAScriptTheAppShowsInAWindowUntilItIsClosed) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    pid_t pid = launch({});
    ASSERT_GT(pid, 0);
    ::Window window = 0;
    const bool shown =
        dispatch::MainQueue::shared().runUntilSeconds([&] { return (window = shownWindowOf(display, pid)) != 0; }, 90);
    XWindowAttributes attributes{};
    if (shown) XGetWindowAttributes(display, window, &attributes);
    // The main screen's navigation bar, in the site's theme colour (#1DADEA; darker under the notice's dimming).
    auto barShows = [&] {
        XImage* image = XGetImage(display, window, 100, 58, 1, 1, AllPlanes, ZPixmap);
        if (!image) return false;
        unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        const long red = (value >> 16) & 0xff, green = (value >> 8) & 0xff, blue = value & 0xff;
        return red < 100 && blue > green && blue > red + 50;
    };
    const bool barShown = shown && dispatch::MainQueue::shared().runUntilSeconds(barShows, 90);
    if (shown) {
        // As a window manager asks a window to close.
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        message.xclient.format = 32;
        message.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        message.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &message);
        XFlush(display);
    } else {
        kill(pid, SIGTERM);
    }
    Run result = collect(pid, 60);
    XCloseDisplay(display);
    ASSERT_TRUE(shown) << "no window appeared\n" << result.err;
    EXPECT_EQ(attributes.width, 375);
    EXPECT_EQ(attributes.height, 667);
    EXPECT_TRUE(barShown);
    EXPECT_EQ(result.status, 0) << result.err;
}

// The demo member's own broadcast, pushed to an RTMP server on loopback. The platform's
// notice has ended, so that nothing covers the screens the script taps.
class QvsiteBroadcastTest : public QvsiteProcessTest {
protected:
    void SetUp() override {
        QvsiteProcessTest::SetUp();
        if (HasFatalFailure()) return;
        site.reset();
        testsupport::DemoSite::Options options;
        options.appBroadcasts = true;
        site = std::make_unique<testsupport::DemoSite>(options);
        platformArguments = site->appArguments((folder / "platform").string());
        using testsupport::FakeAppConfigApi;
        const double now = FakeAppConfigApi::nowMs();
        site->appConfig().setRecord(
            FakeAppConfigApi::Setting::notice,
            FakeAppConfigApi::noticeRecord(now - 7200e3, now - 3600e3, FakeAppConfigApi::noticeImageUrl(),
                                           FakeAppConfigApi::noticeLink(), 2));
    }

    // Starts qvsite with the script and returns at once; 0 when it cannot start.
    pid_t launchScript(const std::string& script) {
        const fs::path scriptFile = folder / "script.qvs";
        std::ofstream(scriptFile) << script;
        return launch({"--script", scriptFile.string()});
    }

    // The member signs in, opens the site's room list and begins a broadcast with the
    // form's default title; what follows runs once the broadcast screen shows, its
    // countdown running.
    static std::string goLive() {
        return "waitpage \"欢迎来到演示站点\" 90\n" + signInAndOpenTheRoomList() +
               "wait \"发起直播\" 60\n"
               "tap \"发起直播\"\n"
               "wait \"开始直播\" 60\n"
               "tap \"开始直播\"\n"
               "wait \"结束直播\" 60\n";
    }

    // The status reports of the broadcast that reached the platform with this status.
    std::size_t reports(const std::string& status) {
        std::size_t count = 0;
        for (const auto& request : site->platform().requests()) {
            if (request.path != "/live/store/stream/ack") continue;
            auto found = request.form.find("status");
            count += found != request.form.end() && found->second == status;
        }
        return count;
    }
    bool requested(const std::string& path) {
        for (const auto& request : site->platform().requests()) {
            if (request.path == path) return true;
        }
        return false;
    }

    fs::path recording(const std::string& name) const {
        return folder / "home" / "Documents" / (testsupport::FakeLiveApi::streamName(1) + name + ".mp4");
    }
};

TEST_F(QvsiteBroadcastTest, SigtermDuringALiveBroadcastReportsItsEndOnce) {
    pid_t pid = launchScript(goLive() + "pause 600\n");
    ASSERT_GT(pid, 0);
    // Live: the countdown is over and the platform has heard status 1.
    const bool live = dispatch::MainQueue::shared().runUntilSeconds([&] { return reports("1") >= 1; }, 300);
    kill(pid, SIGTERM);
    Run result = collect(pid, 120);
    ASSERT_TRUE(live) << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(reports("2"), 1u) << result.out;
}

TEST_F(QvsiteBroadcastTest, ASecondSignalWhileTheAppEndsEndsItAtOnce) {
    // Its own temporary folder, to see what the app leaves in it.
    const fs::path temporary = folder / "tmp";
    fs::create_directories(temporary);
    std::ofstream(folder / "script.qvs") << goLive() + "pause 600\n";
    pid_t pid = launch({"--script", (folder / "script.qvs").string()}, {"TMPDIR=" + temporary.string()});
    ASSERT_GT(pid, 0);
    auto& queue = dispatch::MainQueue::shared();
    const bool live = queue.runUntilSeconds([&] { return reports("1") >= 1; }, 300);
    // The platform holds the end report, so the app keeps ending until the time allowed runs out.
    site->platform().stall(QVSite::Hosts::apiHost, "POST", "/live/store/stream/ack");
    // SIGTERM both times: a test run from a shell's background job inherits SIGINT ignored,
    // and the app keeps it so.
    kill(pid, SIGTERM);
    const bool ending = live && queue.runUntilSeconds([&] { return reports("2") == 1; }, 60);
    kill(pid, SIGTERM);
    int raw = 0;
    const bool ended = queue.runUntilSeconds([&] { return waitpid(pid, &raw, WNOHANG) == pid; }, 60);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
    }
    site->platform().releaseStalls();
    ASSERT_TRUE(ending) << read(folder / "err.txt");
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << "the process ended with status " << raw;
    // The authorities' file for chat and media TLS went with it.
    for (const auto& entry : fs::directory_iterator(temporary)) {
        EXPECT_NE(entry.path().filename().string().rfind("qvsite-trust-", 0), 0u) << entry.path() << " was left";
    }
}

TEST_F(QvsiteBroadcastTest, ABackgroundAndForegroundGiveASecondSegmentThatTheEndJoins) {
    pid_t pid = launchScript(goLive() +
                             // The countdown's live start (at 4 s) comes due before this pause ends;
                             // then the first segment records.
                             "pause 7\n"
                             "background\n"
                             "pause 1\n"
                             "foreground\n"
                             "pause 3\n"
                             "tap \"结束直播\"\n"
                             "tap \"确定\"\n"
                             "wait \"直播结束\" 60\n"
                             "pause 600\n");
    ASSERT_GT(pid, 0);
    auto& queue = dispatch::MainQueue::shared();
    // The end screen asks for the counts as it loads, and joins the segments.
    const bool ended = queue.runUntilSeconds([&] { return requested("/live/store/stream/info"); }, 300);
    const double frame = 1.0 / 15;
    double first = 0, second = 0, joined = 0;
    const bool joinedBoth =
        ended && queue.runUntilSeconds(
                     [&] {
                         first = testsupport::MediaFileFacts::read(recording("0")).seconds;
                         second = testsupport::MediaFileFacts::read(recording("1")).seconds;
                         joined = testsupport::MediaFileFacts::read(recording("0_joined")).seconds;
                         return first > 0 && second > 0 && std::abs(joined - (first + second)) <= frame;
                     },
                     120);
    kill(pid, SIGTERM);
    Run result = collect(pid, 120);
    ASSERT_TRUE(ended) << result.err;
    EXPECT_TRUE(joinedBoth) << "segments of " << first << " s and " << second << " s, joined " << joined << " s";
    EXPECT_FALSE(fs::exists(recording("2")));
    EXPECT_EQ(reports("3"), 1u);
    EXPECT_GE(reports("1"), 2u) << "live, and live again after the return";
    EXPECT_EQ(reports("2"), 1u) << "the end, and nothing more when the app ends on the end screen";
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
