/*
 * Drives a broadcast screen through its countdown, live start, heartbeats, background cycles,
 * sharing and end, and checks what it reports and records. Most tests build the screen with
 * makeHost(), put it in a window with show(), then move the clock by hand or post application
 * notices. The outcome is read from the captured console lines, the screen's pathArray and the
 * requests the fake platform received. Anything set on the screen before it appears, such as a kit
 * or an avatar, has to go between makeHost() and show(). The last two tests use a real streaming
 * kit, so they also wait in real time for the recorder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "QVSite/Services/ConfigService.h"
#include "QVSite/Host/HostEndController.h"
#include "QVSite/Host/HostViewController.h"
#include "QVSite/App/Hosts.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"
#include "kits/ShareKit.h"
#include "support/IoWait.h"
#include "support/MediaFileFacts.h"
#include "support/RtmpServer.h"
#include "support/ScratchBundle.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "support/app/FakePlatform.h"
#include "support/app/TestEnvironment.h"
#include "ui/controllers/Application.h"
#include "ui/graphics/Image.h"
#include "ui/views/Label.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/Pasteboard.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/ProgressHUD.h"
#include "ui/controllers/Window.h"

using namespace QVSite;

namespace {

// Members are built from top to bottom and destroyed in reverse, so the window and navigation
// stack let go of their screens before the console capture, the platform, the environment and the
// home folder go away.
struct HostViewControllerTest : testsupport::UiTest {
    void SetUp() override {
        UiTest::SetUp();
        // Answers each status report with an empty success, so tests that only look at the console
        // need no setup of their own.
        platform.reply(Hosts::apiHost, "POST", "/live/store/stream/ack", 200, "{}");
    }

    // A broadcast screen as the form makes it; without a kit unless a test gives one.
    std::shared_ptr<HostViewController> makeHost(const std::string& streamName = "live-7",
                                                 std::optional<std::string> pushURL = "rtmp://127.0.0.1:1/live/x") {
        // The same user is the room's host and the screen's user, and "主播" later appears in the
        // share title.
        auto host = LiveUser::create("m1", "主播");
        auto room = LiveRoom::create("r1", host, "s1", "rtmp://pull", streamName, 1, pushURL, std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        auto screen = HostViewController::create(room, host, "s1", streamName, "晚会");
        environment.handTo(screen);
        // Cleared after handTo(), so that by default nothing is captured or recorded. Segment
        // paths are still listed without a kit, but liveTotalTime stays 0. A test that wants media
        // sets its kit before show().
        screen->kit = nullptr;
        return screen;
    }

    // Pushes the screen on a navigation stack in the key window, as the form does.
    void show(const std::shared_ptr<HostViewController>& screen) {
        // Each call replaces the fixture's stack and window, so a test that loops over several
        // screens gets fresh ones every round.
        navigation = ui::NavigationController::create(recorder("form"));
        window = ui::Window::create();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Lets the root screen finish appearing before the push; the second drain does the same
        // for the broadcast screen.
        dispatch::MainQueue::shared().drain();
        navigation->pushViewController(screen, false);
        dispatch::MainQueue::shared().drain();
    }

    // The statuses reported so far, in the order the screen sent them.
    std::vector<int> statuses() const {
        // Matches a bare number after the "status" key. Together with the "streamName" check
        // below, it skips console lines that are not status reports. Reading the console keeps the
        // sending order, which the requests arriving at the platform need not follow.
        static const std::regex status(R"("status": (\d+))");
        std::vector<int> out;
        for (const auto& line : console.lines()) {
            std::smatch match;
            if (line.find("\"streamName\"") != std::string::npos && std::regex_search(line, match, status))
                out.push_back(std::stoi(match[1]));
        }
        return out;
    }

    // The number follows the name directly, so segment 0 of "live-7" is "live-70.mp4". The folder
    // is looked up at each call, so the result changes when a test moves the sandbox home.
    std::string segment(int n, const std::string& name = "live-7") const {
        return (foundation::Sandbox::documents() / (name + std::to_string(n) + ".mp4")).string();
    }

    // Tests check the effects right after posting, so they depend on the observers having run by
    // the time this returns.
    void post(const char* name) { foundation::NotificationCenter::defaultCenter().post(name); }

    testsupport::TemporaryHome home;
    testsupport::TestEnvironment environment;
    testsupport::FakePlatform platform;
    foundation::Console::Capture console;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

// Follows one broadcast second by second. The label starts at "3" and takes three steps to "GO";
// the fourth second hides it, sends the first status 1 and opens segment 0.
TEST_F(HostViewControllerTest, ReportsLiveThenHeartbeatsAwayBackAndEnd) {
    auto screen = makeHost();
    show(screen);
    auto label = screen->startLiveTimerLabel;
    EXPECT_EQ(label->text(), "3");
    EXPECT_EQ(label->frame().size, (ui::Size{200, 200}));
    const char* countdown[] = {"2", "1", "GO"};
    for (const char* text : countdown) {
        clock->advanceSeconds(1);
        EXPECT_EQ(label->text(), text);
    }
    EXPECT_TRUE(statuses().empty());
    EXPECT_TRUE(screen->pathArray.empty());

    clock->advanceSeconds(1);
    EXPECT_TRUE(label->isHidden());
    EXPECT_EQ(statuses(), (std::vector<int>{1}));
    EXPECT_EQ(screen->pathArray, (std::vector<std::string>{segment(0)}));

    // Brackets the heartbeat interval: nothing at 59.9 s after the live start, one more status 1
    // at 60 s.
    clock->advanceSeconds(59.9);
    EXPECT_EQ(statuses(), (std::vector<int>{1}));
    clock->advanceSeconds(0.1);
    EXPECT_EQ(statuses(), (std::vector<int>{1, 1}));

    post(ui::Application::didEnterBackgroundNotification);
    clock->advanceSeconds(60);  // the heartbeat goes on in the background
    post(ui::Application::didBecomeActiveNotification);
    // After the first two 1s come 3 for entering the background, 1 for the heartbeat sent while
    // there, and 1 for becoming active again. Only the return opens a new segment.
    EXPECT_EQ(statuses(), (std::vector<int>{1, 1, 3, 1, 1}));
    EXPECT_EQ(screen->pathArray, (std::vector<std::string>{segment(0), segment(1)}));

    screen->clickYESButton();
    // Three heartbeat intervals pass after the end and must add nothing after the 2.
    clock->advanceSeconds(180);
    EXPECT_EQ(statuses(), (std::vector<int>{1, 1, 3, 1, 1, 2}));
    EXPECT_FALSE(screen->timer->isValid());
    EXPECT_EQ(screen->liveTotalTime, 0);

    // Every report reached the platform with the site and stream.
    auto reports = [&] {
        std::vector<testsupport::CapturedRequest> out;
        for (const auto& request : platform.requests())
            if (request.path == "/live/store/stream/ack") out.push_back(request);
        return out;
    };
    // The requests travel asynchronously, so the test waits for all six. They are then compared as
    // a multiset, because their order of arrival is not fixed.
    ASSERT_TRUE(testsupport::waitFor([&] { return reports().size() == 6; }));
    std::multiset<std::string> seen;
    for (const auto& request : reports()) {
        EXPECT_EQ(request.form.find("siteId")->second, "s1");
        EXPECT_EQ(request.form.find("streamName")->second, "live-7");
        seen.insert(request.form.find("status")->second);
    }
    EXPECT_EQ(seen, (std::multiset<std::string>{"1", "1", "1", "1", "2", "3"}));
}

TEST_F(HostViewControllerTest, SegmentsFollowBackgroundCyclesOnly) {
    auto screen = makeHost();
    show(screen);
    // A cycle during the countdown opens no segment: the live start opens segment 0 once.
    post(ui::Application::didEnterBackgroundNotification);
    post(ui::Application::didBecomeActiveNotification);
    // Four seconds cover the whole countdown, "GO" included, and reach the live start.
    clock->advanceSeconds(4);
    EXPECT_EQ(screen->pathArray, (std::vector<std::string>{segment(0)}));

    // Becoming active without having been in the background (a system alert) keeps the segment.
    post(ui::Application::didBecomeActiveNotification);
    EXPECT_EQ(screen->pathArray.size(), 1u);

    for (int cycle = 1; cycle <= 2; ++cycle) {
        post(ui::Application::didEnterBackgroundNotification);
        post(ui::Application::didEnterBackgroundNotification);  // a repeated notice counts once
        post(ui::Application::didBecomeActiveNotification);
    }
    EXPECT_EQ(screen->pathArray, (std::vector<std::string>{segment(0), segment(1), segment(2)}));
    // Reports follow every notice, even where segments do not: 3, 1 from the cycle in the
    // countdown, 1 at the live start, 1 for the lone activation, then 3, 3, 1 for each of the two
    // cycles with a repeated background notice.
    EXPECT_EQ(statuses(), (std::vector<int>{3, 1, 1, 1, 3, 3, 1, 3, 3, 1}));
}

TEST_F(HostViewControllerTest, AnEndDuringTheCountdownStopsTheLiveStart) {
    auto screen = makeHost();
    show(screen);
    // Stops at "1", two seconds before the live start would come.
    clock->advanceSeconds(2);
    screen->terminateLive();
    EXPECT_FALSE(screen->alertView->isHidden());
    screen->clickYESButton();
    clock->advanceSeconds(120);
    EXPECT_EQ(statuses(), (std::vector<int>{2}));
    // The heartbeat timer is made at the live start, so here it was never set, whereas after a
    // normal end it exists but is invalid.
    EXPECT_FALSE(screen->timer);
    EXPECT_TRUE(screen->pathArray.empty());
    post(ui::Application::didEnterBackgroundNotification);
    post(ui::Application::didBecomeActiveNotification);
    EXPECT_TRUE(screen->pathArray.empty());
}

TEST_F(HostViewControllerTest, TerminationStopsOnceAndLeavingTheScreenStopsListening) {
    auto screen = makeHost();
    show(screen);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_EQ(window->windowLevel(), 1000);
    clock->advanceSeconds(4);
    // The application ends as the process ends it, however often that is asked for.
    ui::Application::shared().terminate();
    ui::Application::shared().terminate();
    // Long enough for two heartbeats, so a timer left running would show up after the 2.
    clock->advanceSeconds(120);
    EXPECT_EQ(statuses(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(screen->hasEnded());

    // Called directly, without popping the screen, to check that leaving restores the navigation
    // bar and the window level and drops the notification observers: the background notice below
    // adds no 3.
    screen->viewWillDisappear(false);
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_EQ(window->windowLevel(), 0);
    post(ui::Application::didEnterBackgroundNotification);
    EXPECT_EQ(statuses(), (std::vector<int>{1, 2}));
}

TEST_F(HostViewControllerTest, AStreamNameThatCannotNameAFileRecordsNothing) {
    // The slashes and dots would lead out of the documents folder. The screen still goes live and
    // reports as usual, but lists no segment at the start or after the background cycle.
    auto screen = makeHost("../../escape");
    show(screen);
    clock->advanceSeconds(4);
    post(ui::Application::didEnterBackgroundNotification);
    post(ui::Application::didBecomeActiveNotification);
    EXPECT_TRUE(screen->pathArray.empty());
    EXPECT_EQ(statuses(), (std::vector<int>{1, 3, 1}));
}

TEST_F(HostViewControllerTest, SharesTheRoomLinkAndConfirmsTheEnd) {
    // The site id becomes the "123" in the room link, and the display name becomes the "微站" in the
    // share title.
    testsupport::ScratchBundle bundle({{"QVSiteId", testsupport::ScratchBundle::text("123")},
                                       {"CFBundleDisplayName", testsupport::ScratchBundle::text("微站")}});
    // The address has no trailing slash, so joining it with "app/live/..." gives "/mapp/live/...".
    foundation::UserDefaults::standard().set(QVSite::SiteIdentity::siteUrlKey, "https://demo.quovanta.example/m");
    auto screen = makeHost("s1");
    screen->room->host->avatarURL = foundation::Url::parse("https://cdn.quovanta.example/a.png");
    show(screen);
    ASSERT_TRUE(screen->shareSite);
    EXPECT_EQ(screen->shareSite->shareTitle, "主播正在微站直播");
    EXPECT_EQ(screen->shareSite->shareDescr, "大家快来一起看");
    EXPECT_EQ(screen->shareSite->shareLogoUrl, "https://cdn.quovanta.example/a.png");
    // No separator is added after the site address.
    EXPECT_EQ(screen->getShareUrl(), "https://demo.quovanta.example/mapp/live/123/scene/s1/chatroom");

    ui::Probe probe(window);
    EXPECT_TRUE(screen->shareViewBg->isHidden());
    screen->shareLive();
    ASSERT_TRUE(probe.tapText("复制链接"));
    EXPECT_EQ(ui::Pasteboard::general().string(), screen->getShareUrl());
    EXPECT_FALSE(screen->shareViewBg->isHidden());
    ASSERT_TRUE(probe.tap(screen->playerView));  // the picture has no touch handling of its own
    EXPECT_TRUE(screen->shareViewBg->isHidden());

    EXPECT_TRUE(screen->alertView->isHidden());
    screen->terminateLive();
    ASSERT_TRUE(probe.tapText("取消"));
    EXPECT_TRUE(screen->alertView->isHidden());
    // Cancelling leaves the countdown running, so the broadcast still goes live here and the final
    // statuses are 1 and then 2.
    clock->advanceSeconds(4);
    screen->terminateLive();
    ASSERT_TRUE(probe.tapText("确定"));
    // Confirming ends the broadcast but does not close the confirmation, so it can be tapped again
    // if the user comes back to this screen.
    EXPECT_FALSE(screen->alertView->isHidden());
    EXPECT_TRUE(screen->hasEnded());
    EXPECT_EQ(statuses(), (std::vector<int>{1, 2}));
}

TEST_F(HostViewControllerTest, TheEndScreenHasNoBarAndTheBroadcastEndsOnce) {
    auto screen = makeHost();
    show(screen);
    clock->advanceSeconds(4);
    screen->terminateLive();
    ui::Probe probe(window);
    ASSERT_TRUE(probe.tapText("确定"));
    settle();
    // The form, the broadcast and the end screen: the ended broadcast stays on the stack beneath
    // the end screen.
    ASSERT_EQ(navigation->viewControllers().size(), 3u);
    auto end = std::dynamic_pointer_cast<HostEndController>(navigation->topViewController());
    ASSERT_TRUE(end);
    // The broadcast screen gives the bar back as it leaves; the end screen hides it as it comes.
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_TRUE(navigation->navigationBar()->isHidden());
    EXPECT_EQ(statuses(), (std::vector<int>{1, 2}));

    // Back on the ended broadcast, its confirmation is still open: a second tap ends nothing.
    navigation->popViewController(false);
    settle();
    ASSERT_EQ(navigation->topViewController(), screen);
    EXPECT_FALSE(screen->alertView->isHidden());
    ASSERT_TRUE(probe.tapText("确定"));
    settle();
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(statuses(), (std::vector<int>{1, 2}));
}

TEST_F(HostViewControllerTest, TheWechatButtonSharesTheRoomLinkToAChatWithTheLogoOrTheAppIcon) {
    using kits::ShareKit;
    auto& kit = environment.shareKit;
    kit.registerWechat("wxabc");
    kit.setAppInstalled(ShareKit::ShareTarget::WechatSession, true);
    // The app's own bundle, which holds its icon.
    foundation::UserDefaults::standard().set(QVSite::SiteIdentity::siteUrlKey, "https://demo.quovanta.example/m/");
    // Captures the fixture by reference, so each call searches the window made by the current
    // case's show() and cannot find a message from an earlier one.
    auto flashed = [&](const std::string& text) {
        for (const auto& hud : ui::ProgressHUD::allHUDsForView(window)) {
            if (hud->label()->text() == text) return true;
        }
        return false;
    };
    struct Case {
        const char* logo;  // the host's avatar address
        ShareKit::ShareAnswer answer;
        const char* flash;
    } cases[] = {
        // Not a web address: the app's icon at once, without the image cache.
        {"file:///avatar.png", ShareKit::ShareAnswer::Success, "分享成功"},
        // A picture that cannot be loaded: the app's icon, and the share goes ahead.
        {"https://nowhere.invalid/a.png", ShareKit::ShareAnswer::Failure, "分享失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logo);
        auto screen = makeHost("s1");
        screen->room->host->avatarURL = foundation::Url::parse(c.logo);
        show(screen);
        screen->shareLive();
        ui::Probe probe(window);
        ASSERT_TRUE(probe.tapText("微信"));
        // The share may only become pending after the logo has failed to load, so the test waits
        // for it. Names under ".invalid" are reserved and never resolve.
        ASSERT_TRUE(testsupport::waitFor([&] { return kit.pendingShare().has_value(); }));
        auto pending = kit.pendingShare();
        EXPECT_EQ(pending->target, ShareKit::ShareTarget::WechatSession);
        EXPECT_EQ(pending->message.title, screen->shareSite->shareTitle);
        EXPECT_EQ(pending->message.description, "大家快来一起看");
        EXPECT_EQ(pending->message.url, screen->getShareUrl());
        // With a trailing slash in the site address the link reads "/m/app/live/", the counterpart
        // of the joined form in the earlier link test.
        EXPECT_TRUE(pending->message.url.starts_with("https://demo.quovanta.example/m/app/live/"));
        // The app's icon, its @2x pixels as they are.
        auto picture = ui::Image::fromData(std::span<const std::uint8_t>(pending->message.thumbnail));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), (ui::Size{120, 120}));
        ASSERT_TRUE(kit.answerPendingShare(c.answer));
        dispatch::MainQueue::shared().drain();
        EXPECT_TRUE(flashed(c.flash));
        // Sharing leaves the panel shown.
        EXPECT_FALSE(screen->shareViewBg->isHidden());
        // Ends this round's broadcast, still in its countdown, before the next case replaces the
        // stack and window.
        screen->clickYESButton();
        dispatch::MainQueue::shared().drain();
    }
}

// Looks for the publish entry in the server's log. The closing quote is part of the search, so
// "live-7" does not match a stream called "live-70".
bool published(const testsupport::RtmpServer& server, const std::string& stream) {
    return server.errorLog().find("publish: name='" + stream + "'") != std::string::npos;
}

TEST_F(HostViewControllerTest, PublishesTheCameraAndRecordsEverySegment) {
    testsupport::RtmpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorLog();
    auto screen = makeHost("live-7", server.streamUrl("live-7"));
    screen->kit = std::make_shared<media::StreamingKit>();
    screen->kit->setCaptureDimension(320, 180);
    show(screen);
    auto& streamer = screen->kit->streamerBase();
    EXPECT_EQ(streamer.videoFps(), 15);
    EXPECT_EQ(screen->kit->videoOrientation(), 3);
    // The push starts with the view, before any report or recording.
    ASSERT_TRUE(testsupport::waitFor([&] { return published(server, "live-7"); })) << server.errorLog();
    EXPECT_TRUE(statuses().empty());

    clock->advanceSeconds(4);
    // The hand-moved clock drives only the countdown, while the recorder runs in real time.
    // Waiting for 1.5 s makes sure that the segment counts for at least one whole second.
    ASSERT_TRUE(testsupport::waitFor([&] { return streamer.bypassRecordDuration() >= 1.5; }));
    post(ui::Application::didEnterBackgroundNotification);
    // Entering the background closes the first segment and adds its length to the total, which the
    // second segment must later raise by at least 1.
    std::int64_t afterFirst = screen->liveTotalTime;
    EXPECT_GE(afterFirst, 1);
    post(ui::Application::didBecomeActiveNotification);
    ASSERT_TRUE(testsupport::waitFor([&] { return streamer.bypassRecordDuration() >= 1.5; }));
    screen->clickYESButton();
    EXPECT_EQ(streamer.streamState(), media::StreamState::idle);
    EXPECT_GE(screen->liveTotalTime, afterFirst + 1);

    ASSERT_EQ(screen->pathArray, (std::vector<std::string>{segment(0), segment(1)}));
    std::int64_t fileSeconds = 0;
    std::string eachFile;
    for (const auto& path : screen->pathArray) {
        auto facts = testsupport::MediaFileFacts::read(path);
        EXPECT_TRUE(facts.readable) << path;
        // Cut to whole seconds per file before adding, as the screen's total is: files of 1.7 s
        // and 1.6 s give 2, not 3.
        fileSeconds += static_cast<std::int64_t>(facts.seconds);
        eachFile += " " + std::to_string(facts.seconds);
    }
    // The count is taken from the recorder, the files from their own headers: they agree to a second each.
    EXPECT_NEAR(static_cast<double>(screen->liveTotalTime), static_cast<double>(fileSeconds), 2.0)
        << "the first segment counted " << afterFirst << " s; the files' seconds:" << eachFile;
    EXPECT_EQ(statuses(), (std::vector<int>{1, 3, 1, 2}));
}

TEST_F(HostViewControllerTest, RecordsAtThePathsItListsWhateverTheDataFolderIsCalled) {
    // Escapes, a lone "%" and URL delimiters in the app's data folder: the recorder gets the
    // segment's path as a file URL and must write exactly where the screen lists it.
    for (const std::string folder : {"p%41q", "100%", "a b#c?d"}) {
        // Decoded as a URL, "p%41q" would turn into "pAq", and in "a b#c?d" everything from the
        // "#" on would be taken for a fragment.
        SCOPED_TRACE(folder);
        // Must come before the screen is made and stay until its files are checked, since
        // segment() reads the current home too. The home is put back at the end of each round.
        foundation::Sandbox::setHome(home.path() / folder);
        auto screen = makeHost("live-9");
        screen->kit = std::make_shared<media::StreamingKit>();
        screen->kit->setCaptureDimension(320, 180);
        show(screen);
        clock->advanceSeconds(4);
        ASSERT_TRUE(testsupport::waitFor([&] { return screen->kit->streamerBase().bypassRecordDuration() >= 0.5; }));
        screen->clickYESButton();
        ASSERT_EQ(screen->pathArray, (std::vector<std::string>{segment(0, "live-9")}));
        EXPECT_TRUE(testsupport::MediaFileFacts::read(segment(0, "live-9")).readable);
        foundation::Sandbox::setHome(home.path());
    }
}

}  // namespace
