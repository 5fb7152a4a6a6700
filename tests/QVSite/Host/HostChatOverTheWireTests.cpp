/*
 * Drives the host's chat panel, alone and inside the broadcast screen, against a chat server, with
 * a second messaging client playing the visitor. The fixture registers the members and the room; a
 * test then shows the panel, waits until it has joined, and brings the visitor in after it.
 * Visitor messages pass through the server to the panel, which turns them into list lines and
 * delegate calls; the end notice goes the other way, into the visitor's inbox. Answers come later
 * through the main queue, so tests wait for a visible result before checking it. Two derived
 * fixtures run on Prosody alone, for its crash and its session log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "QVSite/Host/HostDelegateLog.h"
#include "QVSite/Host/HostInteractionVC.h"
#include "QVSite/Host/HostViewController.h"
#include "QVSite/Live/ChatAvailability.h"
#include "QVSite/Live/LiveMessageAttributes.h"
#include "QVSite/Live/Header/LiveAudienceCell.h"
#include "QVSite/Live/Header/LiveAudienceListView.h"
#include "QVSite/Live/Header/LiveHostView.h"
#include "cloud/MessagingClient.h"
#include "cloud/MessagingClientDelegate.h"
#include "cloud/MessagingConversation.h"
#include "cloud/MessagingMessage.h"
#include "foundation/Console.h"
#include "support/ChatServerKinds.h"
#include "support/IoWait.h"
#include "support/MessagingInbox.h"
#include "support/ProsodyServer.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "support/app/FakeLiveApi.h"
#include "support/app/FakePlatform.h"
#include "support/app/TestEnvironment.h"
#include "ui/graphics/Image.h"
#include "ui/views/ImageView.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/ProgressHUD.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/Snapshot.h"

using namespace QVSite;
using testsupport::waitFor;

namespace {

// One id for the platform's room record, the host's LiveRoom and the visitor's lookup, so that
// both sides meet in the same conversation.
constexpr char kRoom[] = "qv_room_host";

using PanelLog = hosttest::HostDelegateLog;

using Inbox = testsupport::MessagingInbox;

// A visitor in the room: a plain messaging client, signed in and joined.
struct Visitor {
    std::shared_ptr<cloud::MessagingClient> client;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    // Null until joinVisitor() has looked the room up. send() uses it unchecked, so joinVisitor()
    // has to come first.
    std::shared_ptr<cloud::MessagingConversation> conversation;
    std::shared_ptr<LiveUser> user = LiveUser::create("2002", "Visitor");

    void send(std::shared_ptr<cloud::MessagingMessage> message) {
        // Empty means no answer yet, false means refused. Waiting for a value first keeps a
        // timeout apart from a refusal. As each send waits for its answer, consecutive messages go
        // out one after the other.
        std::optional<bool> sent;
        conversation->sendMessage(std::move(message), [&](bool ok, auto) { sent = ok; });
        ASSERT_TRUE(waitFor([&] { return sent.has_value(); }));
        ASSERT_TRUE(*sent);
    }
};

struct HostChatOverTheWireTest : testsupport::UiTest, testing::WithParamInterface<testsupport::ChatServerKind> {
    void SetUp() override {
        UiTest::SetUp();
        // These settings are static, so the panel's client and the visitor's both run on them, and
        // TearDown has to clear them again.
        cloud::MessagingClient::setApplicationId("app" + std::string(40, '0'), "key" + std::string(40, '1'));
        cloud::MessagingClient::setServer(chat->messagingServer());
        live.addMember({"1001", "主播小王", "13800138000", "", ""});
        live.addMember({"2002", "Visitor", "", "", ""});
        // MessagingClient::create() takes no password, so the account must be made with the one
        // the client gives for this id; any other would fail the visitor's sign-in.
        chat->createAccount("2002", cloud::MessagingClient::accountPassword("2002"));
        testsupport::FakeLiveApi::Room broadcast;
        broadcast.siteId = "s1";
        broadcast.streamName = "live-7";
        broadcast.ownerId = "1001";
        broadcast.roomId = kRoom;
        broadcast.members = {"1001", "2002"};
        live.addRoom(broadcast);
        host = LiveUser::create("1001", "主播小王");
        room = LiveRoom::create(kRoom, host, "s1", "rtmp://pull", "live-7", 1, "rtmp://127.0.0.1:1/live/x",
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }
    void TearDown() override {
        cloud::MessagingClient::reset();
        UiTest::TearDown();
    }

    // The panel on its own, in a window, signed in and in the room.
    std::shared_ptr<HostInteractionVC> showJoinedPanel() {
        auto panel = HostInteractionVC::create(room, host);
        // The environment and the delegate are set before the panel is shown: loading the view
        // starts the sign-in, and what comes of it must already find them in place.
        environment.handTo(panel);
        panel->delegate = log;
        window = showInWindow(panel);
        // EXPECT, since ASSERT returns without a value and does not compile in a function that
        // returns one. After a failed wait the panel is still returned, only not joined.
        EXPECT_TRUE(waitFor([&] { return console.contains("加入对话成功"); }));
        return panel;
    }

    // Signs in, looks the room up and joins it, waiting for each answer because the next step
    // needs it. A failed ASSERT leaves this helper, not the test that called it.
    void joinVisitor() {
        visitor.client = cloud::MessagingClient::create("2002", "Mobile");
        // The inbox is attached before the connection opens, so that nothing the server delivers
        // can come ahead of it.
        visitor.client->setDelegate(visitor.inbox);
        std::optional<bool> opened, joined;
        visitor.client->openWithForce([&](bool ok, auto) { opened = ok; });
        ASSERT_TRUE(waitFor([&] { return opened.has_value(); }));
        ASSERT_TRUE(*opened);
        // A separate flag, because a null conversation is an answer too. The wait ends on either
        // answer and the check after it tells them apart.
        bool looked = false;
        visitor.client->conversationWithId(kRoom, [&](auto conversation, auto) {
            visitor.conversation = conversation;
            looked = true;
        });
        ASSERT_TRUE(waitFor([&] { return looked; }));
        ASSERT_TRUE(visitor.conversation);
        visitor.conversation->join([&](bool ok, auto) { joined = ok; });
        ASSERT_TRUE(waitFor([&] { return joined.has_value(); }));
        ASSERT_TRUE(*joined);
    }

    // The toast on the window, when it shows `text`.
    bool toastShows(const std::string& text) const {
        // Looks for the HUD on the window, not on the panel's view, and compares the whole text.
        // With no HUD up the answer is false.
        auto toast = ui::ProgressHUD::HUDForView(window);
        return toast && toast->label()->text() == text;
    }

    // Compares the plain text of each line in full, so the trailing space of the arrival and leave
    // lines has to be given too.
    static bool hasLine(const HostInteractionVC& panel, const std::string& line) {
        const auto& lines = panel.messageTableView->messages();
        return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.string() == line; });
    }

    testsupport::TemporaryHome home;
    testsupport::TestEnvironment environment;
    // Members are built in this order and destroyed in reverse. The live API takes the address of
    // this server and a reference to the platform, so both must stand above it; the visitor comes
    // last and goes before the server does.
    std::unique_ptr<testsupport::ChatServer> chat = GetParam().make("localhost", nullptr);
    testsupport::FakePlatform platform;
    testsupport::FakeLiveApi live{platform, chat.get()};
    // Captures from before a panel exists, since several waits have nothing but a printed line to
    // go by.
    foundation::Console::Capture console;
    std::shared_ptr<LiveUser> host;
    std::shared_ptr<LiveRoom> room;
    // The fixture owns the log: the panel's delegate is a weak pointer and would not keep it
    // alive.
    std::shared_ptr<PanelLog> log = std::make_shared<PanelLog>();
    std::shared_ptr<ui::Window> window;
    Visitor visitor;
};

// The kind's name becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores, as googletest demands.
INSTANTIATE_TEST_SUITE_P(Servers, HostChatOverTheWireTest, testing::ValuesIn(testsupport::chatServerKinds()),
                         [](const auto& info) { return info.param.name; });

// Three messages give three lines but just two delegate calls: arrival and leave change the
// header's members, chat text does not. The end notice is then checked in the visitor's inbox as
// it came off the wire.
TEST_P(HostChatOverTheWireTest, VisitorsMessagesBecomeLinesAndTheEndNoticeReachesThem) {
    auto panel = showJoinedPanel();
    ASSERT_TRUE(panel->conversation());
    joinVisitor();

    visitor.send(LiveMessageAttributes::audienceCome(*visitor.user));
    visitor.send(LiveMessageAttributes::chatText("你好主播", *visitor.user));
    visitor.send(LiveMessageAttributes::audienceLeave(*visitor.user));
    // Waiting for the third line makes the indexed reads below valid. The order is certain, as
    // send() waits for each message to be accepted.
    ASSERT_TRUE(waitFor([&] { return panel->messageTableView->messages().size() == 3; }));
    const auto& lines = panel->messageTableView->messages();
    EXPECT_EQ(lines[0].string(), "Visitor: 进入了直播间 ");
    EXPECT_EQ(lines[1].string(), "Visitor: 你好主播");
    EXPECT_EQ(lines[2].string(), "Visitor: 离开了直播间 ");
    EXPECT_EQ(log->calls, (std::vector<std::string>{"add 2002", "remove 2002"}));

    panel->sendLeaveMessageMethod();
    ASSERT_TRUE(waitFor([&] { return !visitor.inbox->messages.empty(); }));
    const auto& notice = visitor.inbox->messages.front();
    EXPECT_EQ(notice.clientId, "1001");
    // A missing text would read as "?" and fail the comparison, where dereferencing an empty
    // optional would be undefined.
    EXPECT_EQ(notice.text.value_or("?"), "");
    // The whole object is compared, so an additional attribute fails as well. The type travels as
    // the string "5", not as a number.
    EXPECT_EQ(*notice.attributes,
              (nlohmann::json{{"Live_Message_Type_KEY", "5"}, {"Live_Message_Sender_Nickname", "主播小王"}}));
    // The notice reaches the visitor before the host has left the room. The panel's own line is
    // read only once the leave is confirmed.
    ASSERT_TRUE(waitFor([&] { return console.contains("退出对话成功"); }));
    EXPECT_TRUE(hasLine(*panel, "主播小王: 离开了直播间 "));
    // Asking again sends nothing more.
    panel->sendLeaveMessageMethod();
    // Nothing signals that a message was not sent, so the queue is given time before the count is
    // read.
    settle();
    EXPECT_EQ(visitor.inbox->messages.size(), 1u);
}

// Both events start outside the panel: the server removes the visitor, then a second client signs
// in with the host's id. The first becomes a line and a delegate call, the second a toast and a
// request to end the broadcast.
TEST_P(HostChatOverTheWireTest, RemovedMembersAndASignInElsewhereReachTheScreen) {
    auto panel = showJoinedPanel();
    joinVisitor();
    chat->kick(kRoom, "2002");
    ASSERT_TRUE(waitFor([&] { return log->saw("remove 2002"); }));
    // The line names the member by id, not by nickname: "2002", although the visitor is called
    // "Visitor".
    EXPECT_TRUE(hasLine(*panel, "2002: 被踢出了房间"));

    // Same client id and a forced open, so this sign-in displaces the panel's session. The wait
    // below needs both sides, because the new client's answer and the panel's loss of its session
    // arrive independently.
    auto elsewhere = cloud::MessagingClient::create("1001", "Mobile");
    std::optional<bool> opened;
    elsewhere->openWithForce([&](bool ok, auto) { opened = ok; });
    ASSERT_TRUE(waitFor([&] { return opened.has_value() && log->saw("terminateLive"); }));
    EXPECT_TRUE(*opened);
    EXPECT_TRUE(toastShows("当前账号在别处登录"));
}

TEST_P(HostChatOverTheWireTest, AnEndNoticeTheRoomRefusesStillLeavesAndCloses) {
    auto panel = showJoinedPanel();
    // Thrown out by the server, the host can no longer send to the room. That makes the end notice
    // fail while the connection itself stays up.
    chat->kick(kRoom, "1001");
    panel->sendLeaveMessageMethod();
    ASSERT_TRUE(waitFor([&] { return toastShows("发送失败"); }));
    ASSERT_TRUE(waitFor([&] { return console.contains("退出对话成功"); }));
    // The host's leave line belongs to a notice that was sent. After a refused one the panel still
    // leaves, but adds no line.
    EXPECT_FALSE(hasLine(*panel, "主播小王: 离开了直播间 "));
    // The close went through: the sign-out failure line never comes.
    settle();
    EXPECT_FALSE(console.contains("退出聊天服务失败"));
}

// A crash that loses a room is Prosody's: it keeps rooms made since its start in memory,
// where ejabberd writes them to its database at once.
struct HostChatRoomLossTest : HostChatOverTheWireTest {
    // The cast to a reference throws std::bad_cast for another kind of server, so this fixture
    // must be instantiated with Prosody only.
    testsupport::ProsodyServer& prosody() { return dynamic_cast<testsupport::ProsodyServer&>(*chat); }
};

// Takes the first server kind, so Prosody has to stay at the front of that list. The tests of the
// base fixture do not run again here: a TEST_P belongs to the suite it names.
INSTANTIATE_TEST_SUITE_P(Prosody, HostChatRoomLossTest, testing::Values(testsupport::chatServerKinds().front()),
                         [](const auto& info) { return info.param.name; });

// The server crashed and came back without the room: the list says the chat is gone, once,
// until the retried join takes the host back in.
TEST_P(HostChatRoomLossTest, WhileTheServerHasLostTheRoomTheListSaysTheChatIsUnavailable) {
    auto panel = showJoinedPanel();
    prosody().crash();
    prosody().restart();
    ASSERT_TRUE(waitFor([&] { return console.contains("弹幕不可用"); }));
    // Guards the next line, as back() on an empty vector is undefined.
    ASSERT_FALSE(panel->messageTableView->messages().empty());
    EXPECT_EQ(panel->messageTableView->messages().back().string(), ChatAvailability::unavailableNotice);
    EXPECT_FALSE(hasLine(*panel, ChatAvailability::backNotice));

    // Nobody tells the panel that the room exists again. It has to find out through its own
    // retried join, which then adds the back notice.
    chat->createRoom(kRoom);
    ASSERT_TRUE(waitFor([&] { return hasLine(*panel, ChatAvailability::backNotice); }));
    const auto& lines = panel->messageTableView->messages();
    // Counted over the whole list: joins that failed between the crash and the room's return must
    // not have repeated the notice.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& l) { return l.string() == ChatAvailability::unavailableNotice; }),
              1);
    // Back in the room, the end notice reaches the visitors again.
    joinVisitor();
    panel->sendLeaveMessageMethod();
    ASSERT_TRUE(waitFor([&] { return !visitor.inbox->messages.empty(); }));
    EXPECT_EQ(LiveMessageAttributes::decode(visitor.inbox->messages.front())->code, LiveMessageCode::hostLeave);
}

// Prosody's log tells when the host's sessions begin and end.
struct HostChatSignInTest : HostChatOverTheWireTest {
    testsupport::ProsodyServer& prosody() { return dynamic_cast<testsupport::ProsodyServer&>(*chat); }
};

INSTANTIATE_TEST_SUITE_P(Prosody, HostChatSignInTest, testing::Values(testsupport::chatServerKinds().front()),
                         [](const auto& info) { return info.param.name; });

// A broadcast ended while its panel was still signing in: the sign-in is ended as soon as it
// is done, and the room never sees the host.
TEST_P(HostChatSignInTest, LeavingDuringTheSignInNeverJoinsTheRoom) {
    auto panel = HostInteractionVC::create(room, host);
    environment.handTo(panel);
    panel->delegate = log;
    // Loading the view starts the sign-in; its answer can only come in a later block of the main queue.
    panel->loadViewIfNeeded();
    // Called before the main queue has run again, so the sign-in is certainly still open at this
    // point.
    panel->sendLeaveMessageMethod();
    // One accepted sign-in and one ended session show that the sign-in was allowed to finish and
    // then closed, not dropped half-way or left open.
    ASSERT_TRUE(
        waitFor([&] { return prosody().acceptedSignIns("1001") == 1 && prosody().endedSessions("1001") == 1; }));
    settle();
    EXPECT_FALSE(panel->conversation());
    // The start of the join lines, without the word for success, so the success line is caught
    // along with other lines that begin the same way.
    EXPECT_FALSE(console.contains("加入对话"));
    EXPECT_TRUE(panel->messageTableView->messages().empty());
    EXPECT_TRUE(log->calls.empty());
}

// A broadcast whose chat the host cannot reach says so in the list, in gold as the notices are.
TEST_P(HostChatOverTheWireTest, ABroadcastWithoutItsChatSaysSoInTheList) {
    struct Case {
        const char* what;
        std::string roomId;
        // Puts the service settings into the state the row needs. They stay that way for the rows
        // after it, so the rows run from working keys to refused keys to none.
        std::function<void()> configure;
        std::string notice;
    };
    const Case cases[] = {
        {"no chat room on the service", "qv_room_nowhere", [] {}, "获取聊天室失败"},
        {"keys the service refuses", kRoom,
         [] { cloud::MessagingClient::setApplicationId("app" + std::string(40, '0'), "key" + std::string(40, '2')); },
         "登录聊天室失败"},
        {"no messaging keys", kRoom, [] { cloud::MessagingClient::reset(); }, "登录聊天室失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.configure();
        // One LiveRoom serves all the rows, so each sets its own id; the second puts kRoom back
        // after the unknown room of the first.
        room->roomID = c.roomId;
        auto panel = HostInteractionVC::create(room, host);
        environment.handTo(panel);
        window = showInWindow(panel);
        ASSERT_TRUE(waitFor([&] { return !panel->messageTableView->messages().empty(); }));
        const auto& lines = panel->messageTableView->messages();
        // The failure must be told once, and no other line may come with it.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].string(), c.notice);
        // 0xE1AF4A is red 225, green 175, blue 74, read from the first character of the line.
        EXPECT_EQ(lines[0].attributesAt(0).foregroundColor, ui::Color::fromRGB(0xE1AF4A));
        // Takes the finished panel off the window, which would otherwise keep it alive and on show
        // while the next row runs.
        window->setRootViewController(nullptr);
    }
}

// The broadcast screen with its panel: a visitor's arrival reaches the header's strip and
// viewer count, and the confirmed end sends the end notice.
TEST_P(HostChatOverTheWireTest, TheBroadcastScreenFollowsTheRoomAndEndsIt) {
    auto screen = HostViewController::create(room, host, "s1", "live-7", "晚会");
    environment.handTo(screen);
    screen->kit = nullptr;
    auto navigation = ui::NavigationController::create(recorder("form"));
    window = showInWindow(navigation);
    navigation->pushViewController(screen, false);
    settle();
    const auto screenSize = ui::Screen::main().bounds().size;
    const double W = screenSize.width, H = screenSize.height;
    auto panel = screen->interactionVC();
    EXPECT_EQ(panel->parentViewController(), screen);
    // The panel is turned a quarter. Its frame is in the upright window's coordinates, its bounds
    // in its own: on a screen 375 wide the frame is 150 by H and the bounds are H by 150.
    EXPECT_EQ(panel->view()->frame(), (ui::Rect{0, 0, W * 0.4, H}));
    EXPECT_EQ(panel->view()->bounds().size, (ui::Size{H, W * 0.4}));
    // The header is a strip 50 wide along the right edge, from x = 325 on a screen 375 wide.
    EXPECT_EQ(screen->headerVC()->view()->frame(), (ui::Rect{W - 50, 0, 50, H}));
    EXPECT_TRUE(screen->headerVC()->livingIconView()->isHidden());
    EXPECT_EQ(panel->delegate.lock(), std::static_pointer_cast<HostInteractionDelegate>(screen));

    ASSERT_TRUE(waitFor([&] { return console.contains("加入对话成功"); }));
    joinVisitor();
    visitor.send(LiveMessageAttributes::audienceCome(*visitor.user));
    visitor.send(LiveMessageAttributes::chatText("主播好！今天的节目真精彩，能再唱一首吗？", *visitor.user));
    auto header = screen->headerVC();
    // True only for a single cell of the expected type that shows the visitor and already has its
    // picture. The picture may come later than the cell, so this belongs inside the wait.
    auto visitorShown = [&] {
        auto cells = header->audienceList()->collectionView()->visibleCells();
        auto avatar = cells.size() == 1 ? std::dynamic_pointer_cast<LiveAudienceCell>(cells[0]) : nullptr;
        return avatar && avatar->userId() == "2002" && avatar->imageView()->image();
    };
    // One message feeds the strip, the viewer count and the list, each at its own time, so all are
    // awaited together. The host is not counted: one visitor reads as 1. The two lines are the
    // arrival and the chat text.
    ASSERT_TRUE(waitFor([&] {
        return header->audienceList()->audienceArray == std::vector<std::string>{"2002"} &&
               header->hostView()->countLabel()->text() == "观看人数 1人" &&
               panel->messageTableView->messages().size() == 2 && visitorShown();
    }));

    clock->advanceSeconds(4);  // past the countdown
    const auto folder = std::filesystem::temp_directory_path();
    // Written for people to look at; no reference picture is compared.
    ASSERT_TRUE(ui::writeSnapshot(*window, (folder / "qvsite-host-broadcast-portrait.png").string(), 2));
    // As the host sees it, holding the device in landscape.
    auto picture = ui::Image::fromData(ui::snapshot(*window, 2), 2);
    // The snapshot is drawn and read back at scale 2, so the image measures W by H points again.
    ASSERT_TRUE(picture);
    auto landscape = ui::View::create({0, 0, H, W});
    auto turned = ui::ImageView::create();
    turned->setImage(picture);
    // The image keeps its upright W by H bounds, is centred in the H by W view and turned by -90
    // degrees, so it fills that view exactly. Bounds and centre are set instead of the frame,
    // which is no longer the view's own rectangle once it is rotated.
    turned->setBounds({0, 0, W, H});
    turned->setCenter({H / 2, W / 2});
    turned->setTransform(ui::AffineTransform::rotation(-M_PI / 2));
    landscape->addSubview(turned);
    ASSERT_TRUE(ui::writeSnapshot(*landscape, (folder / "qvsite-host-broadcast-landscape.png").string(), 2));

    // The panel's buttons, turned with it, reach the screen.
    ui::Probe probe(window);
    // The tap is a hit test at the button's place on the window, so it fails when the quarter turn
    // is not followed or another view lies on top.
    ASSERT_TRUE(probe.tap(panel->closeLiveButton()));
    EXPECT_FALSE(screen->alertView->isHidden());
    ASSERT_TRUE(probe.tap(panel->shareButton()));
    EXPECT_FALSE(screen->shareViewBg->isHidden());
    EXPECT_FALSE(probe.tap(panel->closeLiveButton()));  // the share panel lies over the buttons now
    // Confirms the end asked for by the close button; that question is still open beside the share
    // panel.
    ASSERT_TRUE(probe.tapText("确定"));
    ASSERT_TRUE(waitFor([&] { return !visitor.inbox->messages.empty(); }));
    auto notice = LiveMessageAttributes::decode(visitor.inbox->messages.front());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->code, LiveMessageCode::hostLeave);
    // The notice's attributes carry the type and the nickname but no id, so the sender comes from
    // the message itself.
    EXPECT_EQ(notice->senderId, "1001");
    EXPECT_EQ(notice->nickname, "主播小王");
}

}  // namespace
