/*
 * Tests the audience's chat panel by itself, with a recording delegate in place of the watching
 * screen, a real chat server and a fake platform that keeps the requests it gets. Other members
 * join the same room through plain clients, so a test can compare what the room received, which
 * rows the panel lists, what was reported to the platform and what the delegate was told. A room
 * is registered with the fake platform before anyone joins it, and the panel is opened after that.
 * To show that something was not sent, several tests send a later text and rely on the room
 * keeping its order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/App/Hosts.h"
#include "QVSite/Audience/AudienceInteractionVC.h"
#include "QVSite/Live/ChatAvailability.h"
#include "QVSite/Live/LiveMessageAttributes.h"
#include "cloud/MessagingClient.h"
#include "cloud/MessagingClientDelegate.h"
#include "cloud/MessagingConversation.h"
#include "cloud/MessagingMessage.h"
#include "foundation/Console.h"
#include "support/ChatServerKinds.h"
#include "support/IoWait.h"
#include "support/MessagingInbox.h"
#include "support/ProsodyServer.h"
#include "support/ScopedStartObserver.h"
#include "support/ServerLogOnFailure.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "support/app/FakeLiveApi.h"
#include "support/app/FakePlatform.h"
#include "support/app/TestEnvironment.h"
#include "ui/controllers/AlertController.h"
#include "ui/controllers/ProgressHUD.h"
#include "ui/controllers/Window.h"

namespace QVSite {
namespace {

using cloud::MessagingClient;
using testsupport::waitFor;

using Inbox = testsupport::MessagingInbox;

// A member in the room through a plain client, as another device would be.
struct Member {
    std::shared_ptr<LiveUser> user;
    std::shared_ptr<MessagingClient> client;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    std::shared_ptr<cloud::MessagingConversation> conversation;

    // Waits for the server's answer, so that successive sends keep their order. A refused message
    // and a missing answer both give false.
    bool send(std::shared_ptr<cloud::MessagingMessage> message) {
        std::optional<bool> sent;
        conversation->sendMessage(std::move(message), [&](bool ok, auto) { sent = ok; });
        return waitFor([&] { return sent.has_value(); }) && *sent;
    }
    // Decodes the inbox afresh at each call, so it can be polled while messages still arrive.
    // Messages that do not decode are passed over.
    std::vector<LiveMessageAttributes::Received> received(LiveMessageCode code) const {
        std::vector<LiveMessageAttributes::Received> found;
        for (const auto& message : inbox->messages) {
            auto decoded = LiveMessageAttributes::decode(message);
            if (decoded && decoded->code == code) found.push_back(*decoded);
        }
        return found;
    }
};

// Stands in for the watching screen and just records the panel's calls, so that a test can check
// how often each came and with which ids.
class WatchingScreen : public audienceInteractionDelegate {
public:
    void terminateLive() override { ++terminated; }
    void shareLive() override { ++shared; }
    void addNewMemberToHeaderWithUserId(const std::string& id) override { added.push_back(id); }
    void removeMemberFromHeaderWithUserId(const std::string& id) override { removed.push_back(id); }
    int terminated = 0, shared = 0;
    std::vector<std::string> added, removed;
};

// The parts of a list entry that the tests compare. The defaulted equality lets whole lists be
// checked at once, order included.
struct Row {
    std::string text;
    std::string avatar;
    LiveMessageType type;
    bool operator==(const Row&) const = default;
};
// GoogleTest finds this through the namespace of Row and prints readable rows when a comparison
// fails; the type appears as its number.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "{" << row.text << ", " << row.avatar << ", " << static_cast<int>(row.type) << "}";
}

class AudiencePanelTest : public testsupport::UiTest, public testing::WithParamInterface<testsupport::ChatServerKind> {
protected:
    static void TearDownTestSuite() { pool.stopAll(); }

    void SetUp() override {
        UiTest::SetUp();
        MessagingClient::setApplicationId("app" + std::string(40, '0'), "key" + std::string(40, '1'));
        MessagingClient::setServer(chat->messagingServer());
        // The servers and what they store outlive a test, so each test gets ids of its own: the
        // first uses host1, guest1, visitor1 and room1, the next host2 and so on. Without this, a
        // room could carry the history of an earlier test.
        const std::string n = std::to_string(++counter);
        hostId = "host" + n;
        guestId = "guest" + n;
        roomId = "room" + n;
        // The visitor has a picture address and the other members have none, so the rows tell the
        // visitor's own picture from the stock live_avatar.
        visitor = LiveUser::create("visitor" + n, "Visitor", foundation::Url::parse("https://img.example/v.png"));
        live.addMember({hostId, "主播", "", "", ""});
        live.addMember({visitor->ID, "Visitor", "", "", ""});
        // Accounts for the guest and the visitor are made here. The host's is not: the fake live
        // service holds the chat server and learns of the host through addRoom, which therefore
        // goes before join.
        for (const auto& id : {guestId, visitor->ID}) chat->createAccount(id, MessagingClient::accountPassword(id));
    }
    void TearDown() override {
        testsupport::printServerLogIfFailed(*chat);
        // The panel leaves the window and is released before the messaging client's shared state
        // is reset.
        if (window) window->setRootViewController(nullptr);
        panel.reset();
        MessagingClient::reset();
        UiTest::TearDown();
    }

    // Registers the room with the fake platform and returns the app's own copy of it. The tests
    // use status 1 for a live room and 2 for an ended one.
    std::shared_ptr<LiveRoom> addRoom(std::int64_t status) {
        testsupport::FakeLiveApi::Room record;
        record.siteId = "site1";
        record.streamName = "stream-" + roomId;
        record.ownerId = hostId;
        record.roomId = roomId;
        record.status = status;
        live.addRoom(record);
        return localRoom(status);
    }
    // The room as the room list hands it over; the host's name is still empty.
    std::shared_ptr<LiveRoom> localRoom(std::int64_t status) const {
        return LiveRoom::create(roomId, LiveUser::create(hostId, std::string()), "site1", "rtmp://pull/x",
                                "stream-" + roomId, status, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt);
    }

    // Opens the client, finds the room's conversation and joins it, waiting for each answer in
    // turn. It returns a value, so it checks with EXPECT, as GoogleTest's ASSERT macros need a
    // function that returns void.
    Member join(const std::string& id, std::optional<std::string> name) {
        Member member;
        member.user = LiveUser::create(id, std::move(name));
        member.client = MessagingClient::create(id, "Mobile");
        member.client->setDelegate(member.inbox);
        std::optional<bool> opened, joined;
        member.client->openWithForce([&](bool ok, auto) { opened = ok; });
        EXPECT_TRUE(waitFor([&] { return opened.has_value(); }) && *opened) << id;
        // Separates an answer that brings no conversation from an answer that has not come yet.
        bool looked = false;
        member.client->conversationWithId(roomId, [&](auto conversation, auto) {
            member.conversation = conversation;
            looked = true;
        });
        EXPECT_TRUE(waitFor([&] { return looked; }) && member.conversation) << id;
        // The failure is already recorded; going on would use a null conversation.
        if (!member.conversation) return member;
        member.conversation->join([&](bool ok, auto) { joined = ok; });
        EXPECT_TRUE(waitFor([&] { return joined.has_value(); }) && *joined) << id;
        return member;
    }

    // The panel as the watching screen shows it: in a window, with the screen as delegate.
    void openPanel(const std::shared_ptr<LiveRoom>& room) {
        // The environment and the delegate are set before the window shows the panel, because
        // loading its view starts the sign-in and the join, which need both.
        panel = AudienceInteractionVC::create(room, visitor);
        environment.handTo(panel);
        panel->setDelegate(screen);
        window = showInWindow(panel);
    }
    // Until the visitor's arrival is on the list, which holds the conversation by then.
    void openLivePanel(const std::shared_ptr<LiveRoom>& room) {
        openPanel(room);
        ASSERT_TRUE(waitFor([&] { return hasRow("欢迎Visitor进入了直播间"); }));
    }

    // Reads the message list behind the table, not its cells, so rows scrolled out of sight count
    // as well.
    std::vector<Row> rows() const {
        std::vector<Row> found;
        for (const auto& row : panel->messageTableView()->messageArray()) {
            found.push_back({row->text.string(), row->avatarUrl, row->type});
        }
        return found;
    }
    bool hasRow(const std::string& text) const {
        auto all = rows();
        return std::any_of(all.begin(), all.end(), [&](const Row& row) { return row.text == text; });
    }
    // Matches the path alone, whatever the host or method. A request is listed as soon as it
    // arrives, which can be before the fake platform has acted on it.
    std::vector<testsupport::CapturedRequest> requestsTo(const std::string& path) const {
        std::vector<testsupport::CapturedRequest> found;
        for (const auto& request : platform.requests()) {
            if (request.path == path) found.push_back(request);
        }
        return found;
    }

    static testsupport::ChatServerPool pool;
    // Owned by the pool, which keeps it running from one test to the next.
    testsupport::ChatServer* chat = &pool.server(GetParam());
    static int counter;

    testsupport::TemporaryHome home;
    testsupport::TestEnvironment environment;
    testsupport::FakePlatform platform;
    // Built from platform and chat, so it has to stay declared after both: members are initialised
    // in the order of their declaration.
    testsupport::FakeLiveApi live{platform, chat};
    std::string hostId, guestId, roomId;
    std::shared_ptr<LiveUser> visitor;
    std::shared_ptr<WatchingScreen> screen = std::make_shared<WatchingScreen>();
    std::shared_ptr<AudienceInteractionVC> panel;
    std::shared_ptr<ui::Window> window;
};

testsupport::ChatServerPool AudiencePanelTest::pool;
int AudiencePanelTest::counter = 0;

const std::string kJoin = "/live/store/chat/room/join";
const std::string kLeave = "/live/store/chat/room/leave";

INSTANTIATE_TEST_SUITE_P(Servers, AudiencePanelTest, testing::ValuesIn(testsupport::chatServerKinds()),
                         [](const auto& info) { return info.param.name; });

TEST_P(AudiencePanelTest, AVisitorOfALiveRoomJoinsAnnouncesTheArrivalAndReportsIt) {
    auto room = addRoom(1);
    // The host joins before the panel opens; otherwise the arrival would be sent with nobody there
    // to receive it.
    auto host = join(hostId, "主播");
    openLivePanel(room);

    ASSERT_TRUE(waitFor([&] { return !host.received(LiveMessageCode::audienceCome).empty(); }));
    const auto& raw = host.inbox->messages.front();
    ASSERT_TRUE(raw.attributes);
    // The whole attribute object is compared, so an extra key fails the test as much as a missing
    // one. The type code travels as the string 3, not as a number.
    EXPECT_EQ(*raw.attributes, (nlohmann::json{{"Live_Message_Type_KEY", "3"},
                                               {"Live_Message_Sender_Nickname", "Visitor"},
                                               {"Live_Message_Avatar_KEY", "https://img.example/v.png"}}));
    EXPECT_EQ(raw.clientId, visitor->ID);
    EXPECT_EQ(raw.text.value_or(""), "");

    // The request and the delegate's call are both waited for, because the header is told after
    // the platform has answered, later than the request is listed.
    ASSERT_TRUE(waitFor([&] { return !requestsTo(kJoin).empty() && !screen->added.empty(); }));
    auto report = requestsTo(kJoin).front();
    EXPECT_EQ(report.method, "POST");
    EXPECT_EQ(report.formField("roomId"), roomId);
    EXPECT_EQ(report.formField("siteId"), "site1");
    EXPECT_EQ(report.formField("memberId"), visitor->ID);
    EXPECT_EQ(screen->added, std::vector<std::string>{""});
    EXPECT_EQ(
        rows(),
        (std::vector<Row>{{"欢迎Visitor进入了直播间", "https://img.example/v.png", LiveMessageType::audienceCome}}));
    // The fake platform lists the request before its handler has updated the room.
    EXPECT_TRUE(waitFor([&] { return live.rooms().front().members.count(visitor->ID) == 1; }));
}

TEST_P(AudiencePanelTest, TextsGoBothWaysAndWhatArrivesBecomesRowsByType) {
    auto room = addRoom(1);
    auto host = join(hostId, "主播");
    auto guest = join(guestId, "guest");
    openLivePanel(room);

    // An empty text sends nothing: the first text the host gets is the second.
    panel->sendNormalMessageWithText("");
    panel->sendNormalMessageWithText(" 你好 <b>");
    ASSERT_TRUE(waitFor([&] { return !host.received(LiveMessageCode::text).empty(); }));
    auto text = host.received(LiveMessageCode::text).front();
    EXPECT_EQ(text.text, " 你好 <b>");
    EXPECT_EQ(text.nickname, "Visitor");
    EXPECT_EQ(text.avatar, "https://img.example/v.png");
    ASSERT_TRUE(waitFor([&] { return hasRow(" 你好 <b>"); }));

    // The nickname inside the message makes the row's prefix: this text from 主播 is listed as 主播:
    // hi, while the visitor's own text stands without a name.
    ASSERT_TRUE(host.send(LiveMessageAttributes::chatText("hi", *host.user)));
    // Without a nickname the sender shows by id.
    ASSERT_TRUE(guest.send(cloud::MessagingMessage::messageWithText("", {{Live_Message_Type_KEY, "3"}})));
    // A like names its picture in an attribute. The row's plain text holds U+FFFC, the object
    // replacement character, in the place where the picture stands.
    auto like = cloud::MessagingMessage::messageWithText(
        "",
        {{Live_Message_Type_KEY, "2"}, {Live_Message_ImageName, "ic_hartL_p"}, {Live_Message_Sender_Nickname, "G"}});
    ASSERT_TRUE(guest.send(like));
    ASSERT_TRUE(guest.send(cloud::MessagingMessage::messageWithText("", {{Live_Message_Type_KEY, "6"}})));
    ASSERT_TRUE(guest.send(LiveMessageAttributes::audienceLeave(*guest.user)));
    // The server removes the host here; no member sends a message for it, yet the panel lists a
    // row.
    chat->kick(roomId, hostId);
    // Eight things happen in the room: the visitor's arrival and text, the host's text, the
    // guest's arrival, like, type 6 message and departure, and the kick. The type 6 message makes
    // no row, which leaves seven.
    const std::size_t expected = 7;
    ASSERT_TRUE(waitFor([&] { return rows().size() == expected; })) << rows().size();
    EXPECT_EQ(rows(), (std::vector<Row>{
                          {"欢迎Visitor进入了直播间", "https://img.example/v.png", LiveMessageType::audienceCome},
                          {" 你好 <b>", "https://img.example/v.png", LiveMessageType::myself},
                          {"主播: hi", "live_avatar", LiveMessageType::normal},
                          {"用户 " + guestId + " : 进入了直播间 ", "live_avatar", LiveMessageType::audienceCome},
                          {"G: 我点了赞 \uFFFC", "live_avatar", LiveMessageType::praise},
                          {"guest: 离开了直播间 ", "live_avatar", LiveMessageType::audienceLeave},
                          {"用户" + hostId + "被踢出了房间", "live_avatar", LiveMessageType::audienceLeave},
                      }));
    // The join report and the guest's arrival each add to the header; the departure takes away.
    ASSERT_TRUE(waitFor([&] { return screen->added.size() == 2; }));
    EXPECT_EQ(screen->added, (std::vector<std::string>{"", ""}));
    // Two rows are of the departure type, but one call reaches the header: the guest's leaving
    // counts and the kick does not.
    EXPECT_EQ(screen->removed, std::vector<std::string>{""});
    // Removing the host from the room does not end the watching; that takes the host's own end
    // message.
    EXPECT_EQ(screen->terminated, 0);
}

TEST_P(AudiencePanelTest, AnEndedRoomShowsOnlyTheTextsOfItsHistory) {
    auto room = addRoom(2);
    auto host = join(hostId, "主播");
    ASSERT_TRUE(host.send(LiveMessageAttributes::chatText("one", *host.user)));
    ASSERT_TRUE(host.send(LiveMessageAttributes::audienceCome(*host.user)));
    ASSERT_TRUE(host.send(cloud::MessagingMessage::messageWithText("", {{Live_Message_Type_KEY, "2"}})));
    auto numbered = cloud::MessagingMessage::messageWithText("number", {});
    // The type is the number 1 here, where the app sends the string. The entry has a text but is
    // not listed, so the history goes by the string form.
    numbered->attributes = nlohmann::json{{Live_Message_Type_KEY, 1}};
    ASSERT_TRUE(host.send(numbered));
    ASSERT_TRUE(host.send(LiveMessageAttributes::chatText("two", *host.user)));
    ASSERT_TRUE(host.send(LiveMessageAttributes::hostLeaveMessage(*host.user)));

    openPanel(room);
    // Six messages are in the history and two become rows. The text two was sent after the
    // arrival, the like and the numbered message, so its row shows that those were passed over.
    ASSERT_TRUE(waitFor([&] { return rows().size() == 2; }));
    EXPECT_EQ(rows(), (std::vector<Row>{{"主播: one", "live_avatar", LiveMessageType::normal},
                                        {"主播: two", "live_avatar", LiveMessageType::normal}}));
    EXPECT_TRUE(requestsTo(kJoin).empty()) << "no join in a room that is not live";
    // The history also holds the host's end message; read back from there, it does not end the
    // watching again.
    EXPECT_EQ(screen->terminated, 0);
    // The host's own arrival message does not come back to its inbox, so an entry here would be an
    // announcement by the panel.
    EXPECT_TRUE(host.received(LiveMessageCode::audienceCome).empty());
}

TEST_P(AudiencePanelTest, TheDepartureIsSentAndReportedOnceEvenWhenAskedTwice) {
    auto room = addRoom(1);
    auto host = join(hostId, "主播");
    auto guest = join(guestId, "guest");
    openLivePanel(room);

    // The second call follows at once, before any answer to the first can arrive, so the panel has
    // to remember that the departure is under way.
    panel->sendLeaveMessageMethod();
    panel->sendLeaveMessageMethod();
    ASSERT_TRUE(waitFor([&] { return !requestsTo(kLeave).empty(); }));
    // The room passes messages on in order: once the guest's line is through,
    // a second departure sent before the first report would be too.
    ASSERT_TRUE(guest.send(LiveMessageAttributes::chatText("fence", *guest.user)));
    ASSERT_TRUE(waitFor([&] { return !host.received(LiveMessageCode::text).empty(); }));

    auto departures = host.received(LiveMessageCode::audienceLeave);
    ASSERT_EQ(departures.size(), 1u);
    EXPECT_EQ(departures.front().nickname, "Visitor");
    EXPECT_EQ(departures.front().senderId, visitor->ID);
    auto reports = requestsTo(kLeave);
    // The two calls make one report, just as they make one message in the room.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().formField("roomId"), roomId);
    EXPECT_EQ(reports.front().formField("siteId"), "site1");
    EXPECT_EQ(reports.front().formField("memberId"), visitor->ID);
    auto all = rows();
    // The visitor's own departure is worded without the colon that follows another member's name,
    // as in guest: 离开了直播间.
    EXPECT_EQ(std::count(all.begin(), all.end(),
                         Row{"Visitor离开了直播间", "https://img.example/v.png", LiveMessageType::audienceLeave}),
              1);
    // The fake platform lists the request before its handler has updated the room.
    EXPECT_TRUE(waitFor([&] { return live.rooms().front().members.count(visitor->ID) == 0; }));
}

// The platform handles the reports as they come in: a departure that overtook a slow
// arrival report would leave the visitor a member of the room for good.
TEST_P(AudiencePanelTest, TheDeparturesAreReportedOnlyOnceTheArrivalReportIsAnswered) {
    auto room = addRoom(1);
    auto host = join(hostId, "主播");
    // Set before the panel opens, so that the arrival report reaches the platform and then stays
    // unanswered until releaseStalls.
    platform.hold(Hosts::apiHost, "POST", kJoin);
    // Counts requests as the app starts them. The platform's list would miss a departure that was
    // still on its way.
    testsupport::ScopedStartObserver started;
    foundation::Console::Capture console;
    openLivePanel(room);
    ASSERT_TRUE(waitFor([&] { return !requestsTo(kJoin).empty(); }));

    // The panel's departure is asked for while its arrival report is still out, so its own report
    // has to wait as well.
    panel->sendLeaveMessageMethod();
    // The watching screen's own report, as it sends it when it disappears.
    panel->presenceReports()->reportDeparture([](const std::string&) {});
    // The panel reports as soon as the conversation is left.
    ASSERT_TRUE(waitFor([&] { return console.contains("退出对话成功"); }));
    EXPECT_EQ(started.countContaining(kLeave), 0u) << "a departure went out while the arrival report was out";
    // The header gets its new member on the platform's answer, not when the report is sent.
    EXPECT_TRUE(screen->added.empty());

    platform.releaseStalls();
    // Once the arrival is answered, both waiting departures go out, the panel's and the one sent
    // for the watching screen. They are not merged into one.
    ASSERT_TRUE(waitFor([&] { return requestsTo(kLeave).size() == 2; }));
    EXPECT_EQ(screen->added, std::vector<std::string>{""});
    EXPECT_EQ(started.countContaining(kJoin), 1u);
    // The fake platform lists a request before its handler has updated the room.
    EXPECT_TRUE(waitFor([&] { return live.rooms().front().members.count(visitor->ID) == 0; }));
}

TEST_P(AudiencePanelTest, LeavingBeforeTheJoinIsAnsweredAnnouncesNoArrival) {
    auto room = addRoom(1);
    auto host = join(hostId, "主播");
    auto guest = join(guestId, "guest");
    // Starts before the view loads, so that the line printed when the join is asked for cannot be
    // missed.
    foundation::Console::Capture console;
    panel = AudienceInteractionVC::create(room, visitor);
    environment.handTo(panel);
    panel->setDelegate(screen);
    // Loading the view is enough to start the join. No window is needed, as this test looks at
    // messages and rows alone.
    panel->loadViewIfNeeded();
    // Printed once the join has been asked for; its answer comes in a later block.
    ASSERT_TRUE(waitFor([&] { return console.contains("conversation======" + roomId); }));
    panel->sendLeaveMessageMethod();
    ASSERT_TRUE(waitFor([&] { return !requestsTo(kLeave).empty(); }));
    // An arrival sent on the join's answer would reach the host before this line.
    ASSERT_TRUE(guest.send(LiveMessageAttributes::chatText("fence", *guest.user)));
    ASSERT_TRUE(waitFor([&] { return !host.received(LiveMessageCode::text).empty(); }));
    // The departure is still announced to the room although the arrival was held back.
    EXPECT_EQ(host.received(LiveMessageCode::audienceLeave).size(), 1u);
    EXPECT_TRUE(host.received(LiveMessageCode::audienceCome).empty());
    EXPECT_FALSE(hasRow("欢迎Visitor进入了直播间"));
}

TEST_P(AudiencePanelTest, OnlyTheRoomsHostCanEndTheWatching) {
    auto room = addRoom(1);
    auto host = join(hostId, "主播");
    auto guest = join(guestId, "guest");
    openLivePanel(room);

    ASSERT_TRUE(guest.send(LiveMessageAttributes::hostLeaveMessage(*guest.user)));
    // Sent after the guest's false end message: once this text has its row, the panel has handled
    // the message before it.
    ASSERT_TRUE(guest.send(LiveMessageAttributes::chatText("after", *guest.user)));
    ASSERT_TRUE(waitFor([&] { return hasRow("guest: after"); }));
    EXPECT_FALSE(hasRow("主播结束了直播"));
    EXPECT_EQ(screen->terminated, 0);
    // An alert would come up a moment later, so the main queue gets time to run before its absence
    // is checked.
    settle();
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);

    ASSERT_TRUE(host.send(LiveMessageAttributes::hostLeaveMessage(*host.user)));
    // The same kind of message, now from the member whose id is the room's owner, ends the
    // watching.
    ASSERT_TRUE(waitFor([&] { return screen->terminated == 1; }));
    EXPECT_EQ(rows().back(), (Row{"主播结束了直播", "live_avatar", LiveMessageType::hostLeave}));
    // Lets the alert be presented, which can come after the delegate's call.
    settle();
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(panel->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "直播已结束");
}

TEST_P(AudiencePanelTest, ASignInElsewhereEndsTheWatchingWithAToast) {
    auto room = addRoom(1);
    openLivePanel(room);
    // Signs the visitor's own id in a second time through another client, with force, which puts
    // the panel's client out.
    auto elsewhere = MessagingClient::create(visitor->ID, "Mobile");
    std::optional<bool> opened;
    elsewhere->openWithForce([&](bool ok, auto) { opened = ok; });
    ASSERT_TRUE(waitFor([&] { return screen->terminated == 1; }));
    // The toast hangs on the window and not on the panel's view.
    auto toast = ui::ProgressHUD::HUDForView(window);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->label()->text(), "当前账号在别处登录");
    // The callback writes to a local variable, so its answer is awaited before the test returns.
    ASSERT_TRUE(waitFor([&] { return opened.has_value(); }));
}

// A crash that loses a room is Prosody's: it keeps rooms made since its start in memory,
// where ejabberd writes them to its database at once.
class AudiencePanelRoomLossTest : public AudiencePanelTest {
protected:
    // The cast is to a reference: on a server of another kind it throws std::bad_cast instead of
    // giving null.
    testsupport::ProsodyServer& prosody() { return dynamic_cast<testsupport::ProsodyServer&>(*chat); }
};

// Takes the first server kind alone, so that kind has to be Prosody for the cast in prosody() to
// hold.
INSTANTIATE_TEST_SUITE_P(Prosody, AudiencePanelRoomLossTest, testing::Values(testsupport::chatServerKinds().front()),
                         [](const auto& info) { return info.param.name; });

// The server crashed and came back without the room: the page says the chat is gone, a text
// fails with a toast, and once the retried join is in again the chat works.
TEST_P(AudiencePanelRoomLossTest, WhileTheServerHasLostTheRoomThePageSaysTheChatIsUnavailable) {
    auto room = addRoom(1);
    openLivePanel(room);
    foundation::Console::Capture console;
    // The room is not made again after the restart, so the panel's attempts to get back in find no
    // room.
    prosody().crash();
    prosody().restart();
    ASSERT_TRUE(waitFor([&] { return console.contains("弹幕不可用"); }));
    ASSERT_FALSE(rows().empty());
    // The notice is the last row, and the rows from before the crash stay above it.
    EXPECT_EQ(rows().back(), (Row{ChatAvailability::unavailableNotice, "live_avatar", LiveMessageType::notice}));
    EXPECT_FALSE(hasRow(ChatAvailability::backNotice));
    panel->sendNormalMessageWithText("有人吗");
    // The toast is looked up at each try, since it does not exist until the send has failed.
    ASSERT_TRUE(waitFor([&] {
        auto toast = ui::ProgressHUD::HUDForView(window);
        return toast && toast->label()->text() == "发送失败";
    }));

    // Puts the lost room back on the server. Nothing is done to the panel, which has to find the
    // room through its own retries.
    chat->createRoom(roomId);
    ASSERT_TRUE(waitFor([&] { return hasRow(ChatAvailability::backNotice); }));
    panel->sendNormalMessageWithText("回来了");
    ASSERT_TRUE(waitFor([&] { return hasRow("回来了"); }));
    // The text that failed while the room was gone is not sent later by itself; the visitor would
    // have to type it again.
    EXPECT_FALSE(hasRow("有人吗"));
}

TEST_P(AudiencePanelTest, AMissingNameComesFromTheProfile) {
    struct Case {
        std::string id;
        std::string profile;
        std::string name;
    };
    // The second profile has no nick. Its name becomes an empty string and not an absent value,
    // which marks the lookup as done.
    const Case cases[] = {{"named1", R"({"nick":"小王"})", "小王"}, {"nameless1", R"({"avatar":{}})", ""}};
    for (const auto& c : cases) {
        // The reply is in place before the panel gets its environment, because the lookup can
        // start from there.
        platform.reply(testsupport::FakePlatform::mobileHost(), "GET", "/club/apiv1/users/" + c.id, 200, c.profile);
        auto user = LiveUser::create(c.id, std::nullopt);
        auto viewer = AudienceInteractionVC::create(localRoom(2), user);
        environment.handTo(viewer);
        // The panel's view is never loaded here, so the name comes without any sign-in to the
        // chat. The panel writes it into the same user object that the test holds.
        ASSERT_TRUE(waitFor([&] { return user->name.has_value(); })) << c.id;
        EXPECT_EQ(*user->name, c.name);
    }
}

}  // namespace
}  // namespace QVSite
