#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "QVSite/Audience/AudienceViewController.h"
#include "QVSite/Host/HostEndController.h"
#include "QVSite/Host/HostViewController.h"
#include "QVSite/Networking/CreateChatRoomRequest.h"
#include "QVSite/Networking/CreateStreamRequest.h"
#include "QVSite/Networking/GetRoomListRequest.h"
#include "cloud/MessagingClient.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Sandbox.h"
#include "media/MoviePlayer.h"
#include "media/StreamingKit.h"
#include "support/ChatServerKinds.h"
#include "support/IoWait.h"
#include "support/MediaFileFacts.h"
#include "support/RtmpServer.h"
#include "support/S3Server.h"
#include "support/S3VerifyingFront.h"
#include "support/ServerLogOnFailure.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "support/app/FakeLiveApi.h"
#include "support/app/FakePlatform.h"
#include "support/app/FakeStorageSignApi.h"
#include "support/app/TestEnvironment.h"
#include "ui/controllers/AlertController.h"
#include "ui/controllers/Application.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/Snapshot.h"
#include "ui/controllers/Window.h"
#include "ui/graphics/Image.h"
#include "ui/views/Label.h"

using namespace QVSite;
using testsupport::waitFor;

namespace {

const testsupport::S3VerifyingFront::Credentials kSession = {"ASIAQVSESSION", "short-lived/secret+1",
                                                             "token-of-the-hour", "tj"};
constexpr char kSite[] = "s1";

// How many points of a grid over the player's picture are neither black nor grey.
int colouredPoints(ui::Window& window, ui::Rect area) {
    auto image = ui::Image::fromData(ui::snapshot(window));
    if (!image) return 0;
    int coloured = 0;
    for (int i = 1; i < 10; ++i) {
        for (int j = 1; j < 10; ++j) {
            auto c =
                image->pixelAt(area.origin.x + area.size.width * i / 10, area.origin.y + area.size.height * j / 10);
            coloured += !(std::abs(c.red - c.green) < 0.05 && std::abs(c.green - c.blue) < 0.05);
        }
    }
    return coloured;
}

// A whole broadcast through the real servers: a member creates a room on the platform and
// publishes the camera to the RTMP server, a visitor watches it live and chats through the
// messaging server, the host ends it, joins the recording and stores it, and the visitor
// then finds the room in the list again and watches the replay from the storage server.
struct BroadcastRoundTripTest : testsupport::UiTest, testing::WithParamInterface<testsupport::ChatServerKind> {
    void SetUp() override {
        UiTest::SetUp();
        std::filesystem::create_directories(foundation::Sandbox::documents());
        cloud::MessagingClient::setApplicationId("app" + std::string(40, '0'), "key" + std::string(40, '1'));
        cloud::MessagingClient::setServer(chat->messagingServer());
        live.addMember({"1001", "主播小王", "13800138000", "", ""});
        live.addMember({"2002", "Visitor", "", "", ""});
        std::string base = rtmp.streamUrl("");
        live.setStreamBase(base.substr(0, base.size() - 1));
    }
    void TearDown() override {
        testsupport::printServerLogIfFailed(*chat);
        cloud::MessagingClient::reset();
        UiTest::TearDown();
    }

    // The room a member creates, as the room list's create chain makes it.
    std::shared_ptr<LiveRoom> createRoom() {
        std::string pushURL, pullURL, streamName, roomId;
        CreateStreamRequest::create(
            kSite,
            [&](const foundation::Json& reply) {
                pushURL = reply["pushUrl"].string();
                pullURL = reply["RTMPPullUrl"].string();
                streamName = reply["streamName"].string();
            },
            nullptr)
            ->send();
        EXPECT_TRUE(waitFor([&] { return !streamName.empty(); }));
        CreateChatRoomRequest::create(
            host->ID, kSite, streamName, [&](const foundation::Json& reply) { roomId = reply["roomId"].string(); },
            nullptr)
            ->send();
        EXPECT_TRUE(waitFor([&] { return !roomId.empty(); }));
        return LiveRoom::create(roomId, host, kSite, pullURL, streamName, 1, pushURL, std::nullopt, std::nullopt,
                                std::nullopt, 0, 0);
    }

    // Chat panels that have joined their room's conversation.
    std::size_t joinedConversations() const {
        std::size_t n = 0;
        for (const auto& line : console.lines()) n += line == "加入对话成功";
        return n;
    }

    // The room's status as the platform has it.
    std::int64_t recordStatus(const std::string& streamName) const {
        for (const auto& record : live.rooms())
            if (record.streamName == streamName) return record.status;
        return -1;
    }

    // The site's rooms as the visitor's list reads them.
    std::vector<std::shared_ptr<LiveRoom>> listedRooms() {
        std::optional<foundation::Json> list;
        GetRoomListRequest::create(
            kSite, 0, 20, [&](const foundation::Json& reply) { list = reply; }, nullptr)
            ->send();
        EXPECT_TRUE(waitFor([&] { return list.has_value(); }));
        std::vector<std::shared_ptr<LiveRoom>> rooms;
        if (list)
            for (const auto& record : list->array()) rooms.push_back(LiveRoom::create(record));
        return rooms;
    }

    std::shared_ptr<ui::Window> showOnStack(const std::shared_ptr<ui::ViewController>& screen,
                                            std::shared_ptr<ui::NavigationController>& navigation) {
        navigation = ui::NavigationController::create(recorder("list"));
        auto shown = ui::Window::create();
        shown->setRootViewController(navigation);
        shown->makeKeyAndVisible();
        settle();
        navigation->pushViewController(screen, false);
        settle();
        return shown;
    }

    bool alertShows(const std::shared_ptr<ui::Window>& shown, const std::string& message) const {
        for (const auto& alert : ui::Probe(shown).alerts())
            if (alert.message.value_or("") == message) return true;
        return false;
    }

    // The picture under the watching screen's header, left of the full-screen button.
    static ui::Rect pictureArea() {
        const auto layout = AudienceLayout::forScreen(ui::Screen::main());
        return {0, layout.headerFrame.maxY(), layout.playerFrame.size.width - 60,
                layout.playerFrame.maxY() - layout.headerFrame.maxY() - 30};
    }

    testsupport::TemporaryHome home;
    testsupport::TestEnvironment environment;
    testsupport::FakePlatform platform;
    std::unique_ptr<testsupport::ChatServer> chat = GetParam().make("localhost", nullptr);
    testsupport::FakeLiveApi live{platform, chat.get()};
    testsupport::RtmpServer rtmp;
    testsupport::S3Server s3;
    testsupport::S3VerifyingFront front{s3.port(), kSession, platform.authority().issue({"localhost"}, {"127.0.0.1"})};
    testsupport::FakeStorageSignApi signs{platform, front, kSession, RecordingUploadService::storageAccountId};
    foundation::Console::Capture console;
    std::shared_ptr<LiveUser> host = LiveUser::create("1001", "主播小王");
    std::shared_ptr<LiveUser> viewer = LiveUser::create("2002", "Visitor");
};

INSTANTIATE_TEST_SUITE_P(Servers, BroadcastRoundTripTest, testing::ValuesIn(testsupport::chatServerKinds()),
                         [](const auto& info) { return info.param.name; });

TEST_P(BroadcastRoundTripTest, AHostsBroadcastIsWatchedLiveThenReplayedFromStorageAfterTheUpload) {
    ASSERT_TRUE(rtmp.isRunning()) << rtmp.errorLog();
    auto room = createRoom();
    ASSERT_NE(room->pushURL.value_or("").find(rtmp.streamUrl(room->streamName)), std::string::npos);

    // The host goes live: the camera is published and recorded.
    auto broadcast = HostViewController::create(room, host, kSite, room->streamName, "周末晚会");
    environment.handTo(broadcast);
    broadcast->kit = std::make_shared<media::StreamingKit>();
    broadcast->kit->setCaptureDimension(320, 180);
    std::shared_ptr<ui::NavigationController> hostStack;
    auto hostWindow = showOnStack(broadcast, hostStack);
    ASSERT_TRUE(waitFor([&] {
        return rtmp.errorLog().find("publish: name='" + room->streamName + "'") != std::string::npos;
    })) << rtmp.errorLog();
    clock->advanceSeconds(4);
    ASSERT_TRUE(waitFor([&] { return console.contains("加入对话成功"); }));
    // A moment in the background: the recording goes on in a second segment.
    auto& streamer = broadcast->kit->streamerBase();
    ASSERT_TRUE(waitFor([&] { return streamer.bypassRecordDuration() >= 1.5; }));
    ASSERT_TRUE(waitFor([&] { return recordStatus(room->streamName) == 1; }));
    foundation::NotificationCenter::defaultCenter().post(ui::Application::didEnterBackgroundNotification);
    ASSERT_TRUE(waitFor([&] { return recordStatus(room->streamName) == 3; }));
    foundation::NotificationCenter::defaultCenter().post(ui::Application::didBecomeActiveNotification);

    // Back from the background, the host reports the room live again.
    ASSERT_TRUE(waitFor([&] { return recordStatus(room->streamName) == 1; }));

    // A visitor finds the room live in the list and watches it.
    auto listed = listedRooms();
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0]->status, 1);
    auto watching = AudienceViewController::create(listed[0], viewer, environment.environment().screen);
    environment.handTo(watching);
    std::shared_ptr<ui::NavigationController> visitorStack;
    auto visitorWindow = showOnStack(watching, visitorStack);
    auto livePlayer = watching->player();
    ASSERT_TRUE(waitFor([&] { return livePlayer->framesShown() >= 10 || !livePlayer->lastError().empty(); }));
    ASSERT_TRUE(livePlayer->lastError().empty()) << livePlayer->lastError();
    EXPECT_GT(colouredPoints(*visitorWindow, pictureArea()), 20);
    ASSERT_TRUE(waitFor([&] { return streamer.bypassRecordDuration() >= 1.5; }));
    // The visitor's panel is in the conversation too, so it hears the end.
    ASSERT_TRUE(waitFor([&] { return joinedConversations() == 2; }));

    // The host ends the broadcast: the visitor's screen hears it from the host and stops.
    broadcast->clickYESButton();
    settle();
    ASSERT_TRUE(waitFor([&] { return !watching->liveEndView()->isHidden(); }));
    EXPECT_EQ(livePlayer->playbackState(), media::MoviePlaybackState::stopped);
    ASSERT_TRUE(waitFor([&] { return alertShows(visitorWindow, "直播已结束"); }));
    ASSERT_TRUE(ui::Probe(visitorWindow).alerts().back().controller->tapAction("确定"));
    auto end = std::dynamic_pointer_cast<HostEndController>(hostStack->topViewController());
    ASSERT_TRUE(end);
    ASSERT_EQ(broadcast->pathArray.size(), 2u);
    ASSERT_TRUE(waitFor([&] { return end->uploadService()->filePath.has_value(); }));
    const double recorded = testsupport::MediaFileFacts::read(*end->uploadService()->filePath).seconds;
    EXPECT_GE(recorded, 2.5);

    // The recording goes to storage and the platform learns its address.
    ASSERT_TRUE(ui::Probe(hostWindow).tapText("上传视频可回放"));
    ASSERT_TRUE(waitFor([&] { return alertShows(hostWindow, "直播视频上传成功！稍后可观看回放"); }));
    EXPECT_TRUE(end->uploadService()->replayRegistered());

    // The visitor comes back to the list: the room is a replay now, served by storage over HTTPS.
    visitorStack->popViewController(false);
    settle();
    listed = listedRooms();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->status, 2);
    ASSERT_EQ(listed[0]->videoUrl.value_or(""), front.origin() + "/video/s1/" + room->streamName + ".mp4");
    auto replay = AudienceViewController::create(listed[0], viewer, environment.environment().screen);
    environment.handTo(replay);
    visitorStack->pushViewController(replay, false);
    settle();
    visitorWindow->layoutIfNeeded();
    ASSERT_FALSE(replay->videoEndView()->isHidden());
    ASSERT_TRUE(ui::Probe(visitorWindow).tapAccessibilityLabel("回放"));
    auto replayPlayer = replay->player();
    ASSERT_TRUE(waitFor([&] { return replayPlayer->framesShown() >= 5 || !replayPlayer->lastError().empty(); }));
    ASSERT_TRUE(replayPlayer->lastError().empty()) << replayPlayer->lastError();
    EXPECT_GT(colouredPoints(*visitorWindow, pictureArea()), 20);
    // Played to its end: as long as the host's recording. Else what the player and the front
    // say tell a stalled read from a slow player.
    auto requestsForTheReplay = [&] {
        std::string list;
        for (const auto& exchange : front.exchanges()) {
            if (exchange.target.find(room->streamName + ".mp4") == std::string::npos) continue;
            list += "\n  " + exchange.method + " " + exchange.target + " -> " + std::to_string(exchange.status);
        }
        return list;
    };
    // A stalled replay's file is kept for study, outside the test's folders.
    auto keptRecording = [&] {
        const auto kept = std::filesystem::temp_directory_path() /
                          ("qvsite-stalled-replay-" + std::to_string(::getpid()) + "-" + room->streamName + ".mp4");
        std::error_code error;
        std::filesystem::copy_file(*end->uploadService()->filePath, kept,
                                   std::filesystem::copy_options::overwrite_existing, error);
        return error ? "; the recording could not be kept: " + error.message()
                     : "; the recording is kept at " + kept.string();
    };
    ASSERT_TRUE(waitFor([&] { return replayPlayer->playbackState() == media::MoviePlaybackState::stopped; }))
        << "at " << replayPlayer->currentPlaybackTime() << " of " << recorded << " s (the player's length "
        << replayPlayer->duration() << " s, state " << static_cast<int>(replayPlayer->playbackState()) << "), after "
        << replayPlayer->framesShown() << " pictures, error \"" << replayPlayer->lastError()
        << "\"; the recording's requests at the front:" << requestsForTheReplay() << keptRecording();
    EXPECT_NEAR(replayPlayer->currentPlaybackTime(), recorded, 0.5);
    for (const auto& exchange : front.exchanges()) EXPECT_EQ(exchange.refusal, "") << exchange.target;
}

}  // namespace
