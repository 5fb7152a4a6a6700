/*
 * Follows a visitor's session on the audience screen: the title and times shown, the requests sent
 * on arrival and departure, live and replay playback, the end of a broadcast, network loss and
 * sharing. Tests that need no picture use an address nobody answers at, one publishes a real
 * stream to a local RTMP server, and the replay tests fetch a generated movie over HTTP. The
 * source has to be ready before open, which creates the screen and its player. Playback and
 * requests proceed in real time and are waited for, whereas animations and the replay's clock move
 * when a test advances the clock.
 */
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "AudienceScreenFixture.h"
#include "QVSite/Live/LiveMessageAttributes.h"
#include "QVSite/Live/Header/LiveAudienceListView.h"
#include "QVSite/Live/Header/LiveHostView.h"
#include "QVSite/Share/SiteShareViewController.h"
#include "cloud/MessagingMessage.h"
#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "media/MovieWriter.h"
#include "media/StreamingKit.h"
#include "support/FixtureServer.h"
#include "support/RtmpServer.h"
#include "ui/controllers/AlertController.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/graphics/Image.h"
#include "ui/views/Label.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/NavigationItem.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/ProgressHUD.h"
#include "ui/controllers/Snapshot.h"

namespace QVSite {
namespace {

using media::MoviePlaybackState;
using AudienceSessionTest = AudienceScreenTest;

// How many points of a grid over `area` of the snapshot are neither black nor grey: a
// picture from the stream, not the empty player or the replay cover.
int colouredPoints(const ui::Image& image, ui::Rect area) {
    int coloured = 0;
    // Samples at tenths 1 to 9 in both directions, 81 points in all. Leaving out 0 and 10 keeps
    // the samples off the edges of the area, where a neighbouring view could show.
    for (int i = 1; i < 10; ++i) {
        for (int j = 1; j < 10; ++j) {
            auto c = image.pixelAt(area.origin.x + area.size.width * i / 10, area.origin.y + area.size.height * j / 10);
            // Grey means that red and green, and green and blue, differ by less than 0.05. Black
            // passes this test too, as its differences are zero, so it needs no check of its own.
            const bool grey = std::abs(c.red - c.green) < 0.05 && std::abs(c.green - c.blue) < 0.05;
            coloured += !grey;
        }
    }
    return coloured;
}

// The names are fixed, so a later run writes over the pictures of an earlier one.
std::string snapshotPath(const std::string& name) { return (std::filesystem::temp_directory_path() / name).string(); }

TEST_F(AudienceSessionTest, TheTitleIsTheRoomsOrTheHostsNameWithALiveNote) {
    struct Case {
        const char* name;
        std::optional<std::string> sceneName;
        std::optional<std::string> hostName;
        std::string title;
    };
    // Only a missing title falls back to the host's name followed by the live note, and without a
    // name the note stands alone. An empty title still counts as a title and is shown as it is.
    const Case cases[] = {
        {"titled", "晚会", "Ann", "晚会"},
        {"untitled", std::nullopt, "Ann", "Ann正在直播"},
        {"untitled, host without a name", std::nullopt, std::nullopt, "正在直播"},
        {"empty title", "", "Ann", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto room = makeRoom(2, "", std::nullopt, std::nullopt, c.sceneName, c.hostName);
        open(room);
        // The title is a label set as the navigation item's title view, so the text has to be read
        // from there.
        auto title = std::dynamic_pointer_cast<ui::Label>(screen->navigationItem()->titleView());
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), c.title);
        auto back = screen->navigationItem()->leftBarButtonItem();
        ASSERT_TRUE(back && back->customView());
        EXPECT_EQ(back->customView()->frame().size, (ui::Size{12, 21}));
    }
}

TEST_F(AudienceSessionTest, TheTimeLabelShowsTheReplaysLengthWithoutWholeDays) {
    struct Case {
        std::optional<std::int64_t> duration;
        const char* text;
    };
    // 3725 is 3600 + 2 * 60 + 5, hence 01:02:05. 90061 is a day of 86400 seconds plus 3661, and
    // the day is dropped, leaving 01:01:01. A missing or negative length is shown as zero.
    const Case cases[] = {{3725, "01:02:05"}, {90061, "01:01:01"}, {std::nullopt, "00:00:00"}, {-5, "00:00:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        open(makeRoom(2, "", std::nullopt, c.duration));
        EXPECT_EQ(screen->timeLabel()->text(), c.text);
        EXPECT_FALSE(screen->timeLabel()->isHidden());
        EXPECT_FALSE(screen->videoEndView()->isHidden());
        EXPECT_EQ(screen->timeLabel()->frame(), screen->layout.timeLabelFrame);
    }
}

TEST_F(AudienceSessionTest, EachStatusAsksForTheMembersOrWatchesTheReplayAndReportsTheDeparture) {
    struct Case {
        std::int64_t status;
        bool autoplay, coverShown;
        std::size_t memberRequests, leaveRequests;
    };
    // Status 1 plays at once, asks for the members and reports the departure. Status 2 waits
    // behind the cover and sends neither request. Status 3 also waits behind the cover and asks
    // for the members, but does not report leaving.
    const Case cases[] = {{1, true, false, 1, 1}, {2, false, true, 0, 0}, {3, false, true, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The cases share one site, so the requests of earlier cases remain in the count. Each
        // case therefore compares against the numbers it started with.
        const auto members = requestsTo("/live/store/chat/room/members");
        const auto leaves = requestsTo("/live/store/chat/room/leave");
        // An address nothing answers at: the live player tries it, the others wait.
        auto room = makeRoom(c.status, "rtmp://127.0.0.1:1/live/stream1", "http://127.0.0.1:1/v.mp4", 7);
        open(room);
        EXPECT_EQ(screen->player()->shouldAutoplay(), c.autoplay);
        // The live room plays the pull address and the other two the recorded video, although the
        // room carries both addresses.
        EXPECT_EQ(screen->player()->contentUrl(), c.status == 1 ? room->pullURL : *room->videoUrl);
        EXPECT_EQ(screen->player()->scalingMode(), media::MovieScalingMode::fill);
        EXPECT_EQ(screen->videoEndView()->isHidden(), !c.coverShown);
        EXPECT_EQ(screen->timeLabel()->isHidden(), !c.coverShown);
        EXPECT_TRUE(screen->liveEndView()->isHidden());
        EXPECT_TRUE(screen->headerVC()->audienceList()->isHidden());
        // With no request expected this holds at once and proves nothing yet. The flush and the
        // second comparison below are what catch a request too many.
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return requestsTo("/live/store/chat/room/members") == members + c.memberRequests; }));
        flushRequests();  // nothing more comes
        EXPECT_EQ(requestsTo("/live/store/chat/room/members"), members + c.memberRequests);
        // The recorded room has three members, "h1", "x2" and "x3", and the label says 2: the host
        // is in the list but is not counted as a viewer.
        if (c.memberRequests) {
            ASSERT_TRUE(testsupport::waitFor(
                [&] { return screen->headerVC()->hostView()->countLabel()->text() == "观看人数 2人"; }));
        }

        screen->back();
        settle();
        EXPECT_EQ(navigation->topViewController(), navigation->viewControllers().front());
        // The fixture still holds the screen after it has left the stack, so its player can be
        // examined here.
        EXPECT_EQ(screen->player()->playbackState(), MoviePlaybackState::stopped);
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return requestsTo("/live/store/chat/room/leave") == leaves + c.leaveRequests; }));
        flushRequests();
        EXPECT_EQ(requestsTo("/live/store/chat/room/leave"), leaves + c.leaveRequests);
        // Looks at the departures recorded so far, including those of earlier cases, which must
        // all name the same room, site and viewer.
        for (const auto& request : platform.requests()) {
            if (request.path != "/live/store/chat/room/leave") continue;
            EXPECT_EQ(request.form.find("roomId")->second, "chat_stream1");
            EXPECT_EQ(request.form.find("siteId")->second, siteId);
            EXPECT_EQ(request.form.find("memberId")->second, "v1");
        }
    }
}

// A visitor who comes and goes a hundred times costs every viewer two member-list requests,
// not a hundred, and the count shown is the answer to the last of them.
TEST_F(AudienceSessionTest, ABurstOfDeparturesAsksForTheMembersAtMostTwice) {
    // The first request is held open while a hundred departures arrive. Those that come during it
    // must merge into a single further request, whose answer is the one that stays on screen.
    const std::string path = "/live/store/chat/room/members";
    // The member list the platform answers, one list per request (the last one stays), held
    // back while `answering` is off. Shared with the server's thread.
    struct MemberLists {
        // Guards both fields below, which the test changes while the server's thread reads them.
        std::mutex mutex;
        std::condition_variable gate;
        bool answering = true;
        std::vector<std::vector<std::string>> answers{{"h1", "x2", "x3"}};
        // Changes the flag under the lock, as the waiting thread reads it there, and notifies
        // after releasing it, so that a woken thread need not wait for the mutex again.
        void answer(bool on) {
            {
                std::lock_guard lock(mutex);
                answering = on;
            }
            gate.notify_all();
        }
    };
    auto lists = std::make_shared<MemberLists>();
    // A shared pointer runs its deleter even for a null pointer, so this opens the gate whenever
    // the test body ends. Without it a failed assertion while answers are held back would leave
    // the server's thread waiting forever.
    std::shared_ptr<void> answerAtEnd(nullptr, [lists](void*) { lists->answer(true); });
    // Set before open so that the first member list comes from here as well. The handler holds its
    // own share of the lists, so they stay alive as long as it does.
    platform.route(Hosts::apiHost, "GET", path,
                   [lists](const testsupport::CapturedRequest&, testsupport::FakeReply& reply) {
                       std::unique_lock lock(lists->mutex);
                       // The condition is checked before waiting and after each wake-up, so a gate
                       // opened earlier is not missed and a spurious wake-up lets nothing through.
                       lists->gate.wait(lock, [&] { return lists->answering; });
                       reply.body = nlohmann::json(lists->answers.front()).dump();
                       // The last list is kept, so front is valid for any number of requests.
                       if (lists->answers.size() > 1) lists->answers.erase(lists->answers.begin());
                   });
    open(makeRoom(1, "rtmp://127.0.0.1:1/live/stream1"));
    auto count = [&] { return screen->headerVC()->hostView()->countLabel()->text(); };
    ASSERT_TRUE(testsupport::waitFor([&] { return count() == "观看人数 2人"; }));
    const auto before = requestsTo(path);
    {
        // The gate is closed and the answers are replaced under one lock, so a request sees both
        // changes or neither. The two lists stand for 3 viewers and then 1, which tells the
        // answers apart on the label.
        std::lock_guard lock(lists->mutex);
        lists->answering = false;
        lists->answers = {{"h1", "x2", "x3", "x4"}, {"h1", "x2"}};
    }

    auto departure = cloud::MessagingMessage::messageWithText(
        "", {{Live_Message_Type_KEY, "4"}, {Live_Message_Sender_Nickname, "过客"}});
    // The messages go straight to the chat panel's handler, so no messaging service is needed.
    for (int i = 0; i < 100; ++i) screen->interactionVC()->dealWithMessageWithMessage(*departure);
    // The platform has recorded the first request but its answer is still held, so all hundred
    // departures fall before or during it. Only then is the gate opened.
    ASSERT_TRUE(testsupport::waitFor([&] { return requestsTo(path) == before + 1; }));
    lists->answer(true);
    // Only the second list gives 1 viewer, so this text shows that the follow-up request was made
    // and that its answer was applied last.
    ASSERT_TRUE(testsupport::waitFor([&] { return count() == "观看人数 1人"; }));
    flushRequests();
    // The flush has given a third request time to appear; the total must still be two more than
    // before.
    EXPECT_EQ(requestsTo(path), before + 2);
    EXPECT_EQ(count(), "观看人数 1人");
}

TEST_F(AudienceSessionTest, ALiveRoomPlaysTheStreamPublishedToTheServer) {
    testsupport::RtmpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorLog();
    media::StreamingKit kit;
    kit.setCaptureDimension(320, 180);
    auto preview = ui::View::create({0, 0, 160, 90});
    kit.startPreview(preview);
    kit.streamerBase().startStream(server.streamUrl("stream1"));
    // Waits until the server has registered the publisher. If the screen opened sooner, the player
    // could ask for a stream that does not exist yet.
    ASSERT_TRUE(testsupport::waitFor([&] {
        return server.errorLog().find("publish: name='stream1'") != std::string::npos;
    })) << server.errorLog();

    open(makeRoom(1, server.streamUrl("stream1")));
    auto player = screen->player();
    // An error also ends the wait, so a broken playback fails on the next line with the player's
    // own message and not on a bare timeout.
    ASSERT_TRUE(testsupport::waitFor([&] { return player->framesShown() >= 10 || !player->lastError().empty(); }));
    EXPECT_TRUE(player->lastError().empty()) << player->lastError();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::playing);
    EXPECT_EQ(player->view()->frame(), screen->layout.playerFrame);

    ASSERT_TRUE(ui::writeSnapshot(*window, snapshotPath("qvsite-watching-live.png"), 2));
    auto image = ui::Image::fromData(ui::snapshot(*window));
    ASSERT_TRUE(image);
    // The picture under the header band and above the full-screen button.
    const auto& layout = screen->layout;
    // The 60 points cut off at the right leave out the full-screen button, which starts 50 from
    // that edge, and the top begins where the header ends. What is sampled is the picture alone.
    ui::Rect picture{layout.playerFrame.origin.x, layout.headerFrame.maxY(), layout.playerFrame.size.width - 60,
                     layout.playerFrame.maxY() - layout.headerFrame.maxY()};
    // More than 20 of the 81 sampled points must have colour, which leaves room for dark or grey
    // parts of the picture.
    EXPECT_GT(colouredPoints(*image, picture), 20);

    // The host ends the broadcast: the visitor sees the end notice over a stopped player.
    screen->terminateLive();
    EXPECT_FALSE(screen->liveEndView()->isHidden());
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::stopped);
    image = ui::Image::fromData(ui::snapshot(*window));
    EXPECT_EQ(colouredPoints(*image, picture), 0);
    // The publisher runs until here, so the player stopped above because of terminateLive and not
    // because the stream ran dry.
    kit.streamerBase().stopStream();
}

TEST_F(AudienceSessionTest, TheLiveEndViewCoversThePlayerAndTheButtonAndLeavesFullScreen) {
    open(makeRoom(1, "rtmp://127.0.0.1:1/live/stream1"));
    const auto& subviews = screen->view()->subviews();
    // Gives a view's position among the subviews. Later subviews are drawn over earlier ones, so a
    // smaller position means further down.
    auto at = [&](const std::shared_ptr<ui::View>& v) { return std::find(subviews.begin(), subviews.end(), v); };
    EXPECT_LT(at(screen->fullScreenButton()), at(screen->liveEndView()));
    EXPECT_LT(at(screen->fullScreenButton()), at(screen->videoEndView()));
    EXPECT_LT(at(screen->player()->view()), at(screen->headerVC()->view()));
    EXPECT_EQ(at(screen->player()->view()), subviews.begin() + 1);  // just above the content pages
    auto labels = screen->liveEndView()->subviews();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(labels[0])->text(), "直播已结束");
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(labels[1])->text(), "稍后访问可观看回放");
    const double w = screen->layout.playerFrame.size.width;
    // The second label is 128 wide and centred, so it starts 64 left of the middle: at 123.5 for a
    // player 375 wide. It sits 14 points below the first label.
    EXPECT_EQ(labels[1]->frame(), (ui::Rect{w * 0.5 - 64, labels[0]->frame().maxY() + 14, 128, 14}));

    screen->fullScreenSwitch();
    // The full-screen flag changes only when the 0.3 second animation ends, so the clock is
    // advanced once for entering and again after terminateLive for leaving.
    clock->advanceSeconds(0.3);
    ASSERT_TRUE(screen->isFullScreen());
    screen->terminateLive();
    clock->advanceSeconds(0.3);
    EXPECT_FALSE(screen->isFullScreen());
    EXPECT_FALSE(screen->liveEndView()->isHidden());
    EXPECT_EQ(screen->liveEndView()->frame(), screen->layout.playerFrame);
    EXPECT_FALSE(navigation->navigationBar()->isHidden());
    ASSERT_TRUE(ui::writeSnapshot(*window, snapshotPath("qvsite-watching-ended.png"), 2));
}

TEST_F(AudienceSessionTest, TheNetworkMonitorsReactionsWarnOfCellularDataAndEndALostRoom) {
    open(makeRoom(1, "rtmp://127.0.0.1:1/live/stream1"));
    // The monitor is not started by the screen; its reactions are there for when it is.
    EXPECT_FALSE(screen->reachability->isNotifying());
    // The override lasts as long as this object, so the screen reads a cellular connection for the
    // rest of the test, whatever network the machine has.
    kits::Reachability::Override cellular(kits::NetworkStatus::reachableViaWWAN);
    screen->reachability->reachableBlock(*screen->reachability);
    // The notice is attached to the window and not to the screen's own view, so it is looked up
    // there.
    auto toast = ui::ProgressHUD::HUDForView(window);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->label()->text(), "您已切换到3G/4G网络，请注意流量使用!");

    screen->reachability->unreachableBlock(*screen->reachability);
    std::shared_ptr<ui::AlertController> alert;
    // The alert may appear only after some queued work, so each attempt settles first and then
    // looks for it.
    ASSERT_TRUE(testsupport::waitFor([&] {
        settle();
        alert = std::dynamic_pointer_cast<ui::AlertController>(navigation->presentedViewController());
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->alertTitle(), "网络状态");
    EXPECT_EQ(alert->message(), "当前网络不可用");
    // The alert alone ends nothing. The end view appears and the player stops once the button is
    // tapped.
    EXPECT_TRUE(screen->liveEndView()->isHidden());
    ASSERT_TRUE(alert->tapAction("确定"));
    settle();
    EXPECT_FALSE(screen->liveEndView()->isHidden());
    EXPECT_EQ(screen->player()->playbackState(), MoviePlaybackState::stopped);
}

TEST_F(AudienceSessionTest, SharingOffersTheHostsRoomPage) {
    // The site's address is read from the user defaults and becomes the start of the shared link.
    // It ends in a slash here, and the expected link must not contain a second one.
    foundation::UserDefaults::standard().set("SiteUrl", std::string("https://demo.quovanta.example/"));
    auto room = makeRoom(1, "rtmp://127.0.0.1:1/live/stream1");
    // The avatar becomes the picture of the shared page, so it is set on the host before the
    // screen is opened.
    room->host->avatarURL = foundation::Url::parse("https://img.example/ann.png");
    open(room);
    screen->shareLive();
    settle();
    auto sheet = std::dynamic_pointer_cast<SiteShareViewController>(screen->presentedViewController());
    ASSERT_TRUE(sheet);
    auto& bundle = foundation::Bundle::main();
    // This local hides the fixture's siteId on purpose of the check: the link carries the site
    // from the app's bundle, not the room's "site1".
    const std::string siteId = bundle.infoString("QVSiteId").value_or("");
    // With an empty id the link comparison below would say nothing about where the id comes from.
    ASSERT_FALSE(siteId.empty());
    EXPECT_EQ(sheet->shareUrl, "https://demo.quovanta.example/app/live/" + siteId + "/common/h1");
    EXPECT_EQ(sheet->shareSite->shareTitle, "Ann正在" + bundle.infoString("CFBundleDisplayName").value_or("") + "直播");
    EXPECT_EQ(sheet->shareSite->shareDescr, "大家快来一起看");
    EXPECT_EQ(sheet->shareSite->shareLogoUrl, "https://img.example/ann.png");
}

// A replay served over HTTP, made by the media layer.
class AudienceReplayTest : public AudienceScreenTest {
protected:
    // Runs once for the suite, so the movie is encoded a single time and its bytes are shared by
    // the tests below.
    static void SetUpTestSuite() {
        movie_ = new std::string;
        // The process id in the name keeps test processes that run side by side from writing to
        // the same file.
        auto path = std::filesystem::temp_directory_path() / ("qvsite-replay-" + std::to_string(::getpid()) + ".mp4");
        auto error = media::MovieWriter::write(path.string(), {.seconds = 3, .width = 320, .height = 180});
        // A failure here returns with the movie still empty, which SetUp then reports for each
        // test.
        ASSERT_EQ(error, "");
        std::ifstream in(path, std::ios::binary);
        // The whole file is read into memory, the empty braces being the end-of-stream iterator,
        // so the file can be removed straight away.
        movie_->assign(std::istreambuf_iterator<char>(in), {});
        std::filesystem::remove(path);
    }
    static void TearDownTestSuite() { delete movie_; }

    void SetUp() override {
        AudienceScreenTest::SetUp();
        ASSERT_FALSE(movie_->empty());
        // Answers with the same movie whatever path is asked for. The movie is a static member, so
        // the handler needs no capture, and it outlives the server, which belongs to a single
        // test.
        server = std::make_unique<testsupport::FixtureServer>(
            [](const httplib::Request&, httplib::Response& response) { response.set_content(*movie_, "video/mp4"); });
    }

    static std::string* movie_;
    std::unique_ptr<testsupport::FixtureServer> server;
};

std::string* AudienceReplayTest::movie_ = nullptr;

TEST_F(AudienceReplayTest, TheReplayPlaysOnRequestWithItsClockAndEndsOnTheWholeLength) {
    // The length given to the room matches the 3 seconds of the movie. The label shows this number
    // before playback and again after the end.
    open(makeRoom(2, "", server->origin() + "/replay/stream1.mp4", 3));
    auto player = screen->player();
    // Opening the screen must not start the replay: no frame is shown until the button is tapped.
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::stopped);
    EXPECT_EQ(player->framesShown(), 0);
    EXPECT_EQ(screen->timeLabel()->text(), "00:00:03");
    ASSERT_TRUE(ui::writeSnapshot(*window, snapshotPath("qvsite-watching-replay-cover.png"), 2));

    auto replay = std::dynamic_pointer_cast<ui::Button>(screen->videoEndView()->subviews().at(0));
    ASSERT_TRUE(replay);
    ASSERT_TRUE(ui::Probe(window).tapAccessibilityLabel("回放"));
    EXPECT_TRUE(screen->videoEndView()->isHidden());
    // The label turns from the whole length to the current position, which begins at zero.
    EXPECT_EQ(screen->timeLabel()->text(), "00:00:00");
    ASSERT_TRUE(testsupport::waitFor([&] { return player->framesShown() >= 5 || !player->lastError().empty(); }));
    EXPECT_TRUE(player->lastError().empty()) << player->lastError();
    ASSERT_TRUE(ui::writeSnapshot(*window, snapshotPath("qvsite-watching-replay.png"), 2));
    auto image = ui::Image::fromData(ui::snapshot(*window));
    const auto& layout = screen->layout;
    EXPECT_GT(colouredPoints(*image, {0, layout.headerFrame.maxY(), layout.playerFrame.size.width - 60,
                                      layout.playerFrame.maxY() - layout.headerFrame.maxY() - 30}),
              20);

    // Each tick of the clock shows the position rounded to the second.
    ASSERT_TRUE(testsupport::waitFor([&] { return player->currentPlaybackTime() >= 1.0; }));
    // The movie runs in real time while the label changes on the test's clock, so the exact
    // position at the tick is unknown. Reading it before and after brackets the label: with 1.4
    // and 1.6, both 1 and 2 are accepted.
    const double before = player->currentPlaybackTime();
    clock->advanceSeconds(1);
    const double after = player->currentPlaybackTime();
    // Skips the six characters of "hh:mm:" and reads the seconds.
    const int shown = std::stoi(screen->timeLabel()->text().substr(6));
    EXPECT_GE(shown, static_cast<int>(before + 0.5));
    EXPECT_LE(shown, static_cast<int>(after + 0.5));

    // A pause stops the clock and shows the cover; the button goes on from there with a new clock.
    player->pause();
    EXPECT_FALSE(screen->videoEndView()->isHidden());
    // The timer is fetched from the screen again at each check, because going on after a pause
    // installs a new one in place of the stopped one.
    EXPECT_FALSE(screen->timer->isValid());
    ASSERT_TRUE(replay->tap());
    EXPECT_TRUE(screen->timer->isValid());
    ASSERT_TRUE(testsupport::waitFor([&] { return player->playbackState() == MoviePlaybackState::playing; }));

    // The end leaves full screen and shows the whole length again.
    screen->fullScreenSwitch();
    clock->advanceSeconds(0.3);
    ASSERT_TRUE(screen->isFullScreen());
    // The rest of the movie plays in real time. Only after it has stopped is the clock advanced,
    // to finish the animation that leaves full screen.
    ASSERT_TRUE(testsupport::waitFor([&] { return player->playbackState() == MoviePlaybackState::stopped; }));
    clock->advanceSeconds(0.3);
    EXPECT_FALSE(screen->isFullScreen());
    EXPECT_FALSE(screen->videoEndView()->isHidden());
    EXPECT_FALSE(screen->timer->isValid());
    EXPECT_EQ(screen->timeLabel()->text(), "00:00:03");
    EXPECT_EQ(requestsTo("/live/store/chat/room/members"), 0u);
}

TEST_F(AudienceReplayTest, LeavingTheScreenStopsThePlayerAndTheClock) {
    open(makeRoom(2, "", server->origin() + "/replay/stream1.mp4", 3));
    screen->clickReplayButton();
    // Holds on to the timer itself, so that after leaving it can be shown to have stopped whatever
    // the screen does with its own member.
    auto timer = screen->timer;
    ASSERT_TRUE(timer && timer->isValid());
    // The player also counts as stopped before it starts, so playback has to be under way for the
    // check after leaving to mean anything.
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->player()->playbackState() == MoviePlaybackState::playing; }));
    screen->back();
    settle();
    EXPECT_EQ(screen->player()->playbackState(), MoviePlaybackState::stopped);
    EXPECT_FALSE(timer->isValid());
    flushRequests();
    // A replay visitor was never reported as present in a live room, and leaving sends no
    // departure even after the flush has given one time to arrive.
    EXPECT_EQ(requestsTo("/live/store/chat/room/leave"), 0u);
}

}  // namespace
}  // namespace QVSite
