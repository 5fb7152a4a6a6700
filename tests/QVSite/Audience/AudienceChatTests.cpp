/*
 * Opens the watching screen against a real chat server, once per server kind, with a plain
 * messaging client in the room as the host. A test makes the room on the server, lets the host
 * join and opens the screen, then checks both what the screen shows and what the host's device
 * received. SetUp names the server to the messaging client and creates both accounts before anyone
 * signs in; TearDown takes the screen down before it resets that shared client state. The servers
 * outlive the single tests and are stopped once, after the last one.
 */
#include "AudienceScreenFixture.h"
#include "QVSite/Live/LiveMessageAttributes.h"
#include "cloud/MessagingClient.h"
#include "cloud/MessagingClientDelegate.h"
#include "support/ChatServerKinds.h"
#include "support/ServerLogOnFailure.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/ProgressHUD.h"

namespace QVSite {
namespace {

using cloud::MessagingClient;
using testsupport::waitFor;

// The host's device in the room's chat, through a plain client.
class HostDevice : public cloud::MessagingClientDelegate {
public:
    void didReceiveTypedMessage(cloud::MessagingConversation&, const cloud::MessagingMessage& message) override {
        // Messages that do not decode are left out, so received and count cover the live room's
        // own message types alone.
        if (auto decoded = LiveMessageAttributes::decode(message)) received.push_back(*decoded);
    }
    std::size_t count(LiveMessageCode code) const {
        std::size_t n = 0;
        for (const auto& message : received) n += message.code == code;
        return n;
    }
    std::vector<LiveMessageAttributes::Received> received;
    // joinAsHost fills both; they stay null in a test without a host, which is why TearDown asks
    // before it closes the client.
    std::shared_ptr<MessagingClient> client;
    std::shared_ptr<cloud::MessagingConversation> conversation;
};

// The watching screen with its chat panel signed in to a real messaging service.
class AudienceChatTest : public AudienceScreenTest, public testing::WithParamInterface<testsupport::ChatServerKind> {
protected:
    static void TearDownTestSuite() { pool.stopAll(); }

    void SetUp() override {
        AudienceScreenTest::SetUp();
        MessagingClient::setApplicationId("app" + std::string(40, '0'), "key" + std::string(40, '1'));
        MessagingClient::setServer(chat->messagingServer());
        // The accounts get the password that MessagingClient itself names for an id, because the
        // clients later sign in with nothing but that id.
        for (const char* id : {"h1", "v1"}) chat->createAccount(id, MessagingClient::accountPassword(id));
    }
    void TearDown() override {
        testsupport::printServerLogIfFailed(*chat);
        // The window is null if the test stopped before opening the screen. It lets go of the
        // screen first, so that the reset below releases the fixture's hold on a screen no longer
        // shown.
        if (window) window->setRootViewController(nullptr);
        screen.reset();
        if (host->client) host->client->close([](bool, auto) {});
        MessagingClient::reset();
        AudienceScreenTest::TearDown();
    }

    // Signs h1 in, looks the room's conversation up and joins it, waiting for each answer before
    // the next step. The room chat_stream1 has to exist on the server by then.
    void joinAsHost() {
        host->client = MessagingClient::create("h1", "Mobile");
        host->client->setDelegate(host);
        std::optional<bool> opened, joined;
        host->client->openWithForce([&](bool ok, auto) { opened = ok; });
        ASSERT_TRUE(waitFor([&] { return opened.has_value(); }) && *opened);
        // Tells an answer without a conversation from no answer at all: both leave the pointer
        // null.
        bool looked = false;
        host->client->conversationWithId("chat_stream1", [&](auto conversation, auto) {
            host->conversation = conversation;
            looked = true;
        });
        ASSERT_TRUE(waitFor([&] { return looked; }) && host->conversation);
        host->conversation->join([&](bool ok, auto) { joined = ok; });
        ASSERT_TRUE(waitFor([&] { return joined.has_value(); }) && *joined);
    }

    static testsupport::ChatServerPool pool;
    // The pool owns the server; the test's parameter picks which kind this is.
    testsupport::ChatServer* chat = &pool.server(GetParam());
    std::shared_ptr<HostDevice> host = std::make_shared<HostDevice>();
};

testsupport::ChatServerPool AudienceChatTest::pool;

// The kind's name becomes the last part of each test's name, so a failure tells which server it
// happened on.
INSTANTIATE_TEST_SUITE_P(Servers, AudienceChatTest, testing::ValuesIn(testsupport::chatServerKinds()),
                         [](const auto& info) { return info.param.name; });

TEST_P(AudienceChatTest, TheFieldSendsUpToAHundredCharactersAndTheHostsEndStopsTheWatching) {
    chat->createRoom("chat_stream1");  // as the platform makes it for the broadcast
    joinAsHost();
    open(makeRoom(1, "rtmp://127.0.0.1:1/live/stream1"));
    auto panel = screen->interactionVC();
    EXPECT_EQ(panel->delegate(), std::static_pointer_cast<audienceInteractionDelegate>(screen));
    const auto page = screen->containerScrollView()->bounds();
    // A live room keeps the bottom 56 points of the page free for the text field; an ended room's
    // chat takes the full height.
    EXPECT_EQ(panel->view()->frame(), (ui::Rect{0, 0, page.size.width, page.size.height - 56}));
    // Once the host has seen the arrival, the visitor is in the room and a text can go out.
    ASSERT_TRUE(waitFor([&] { return host->count(LiveMessageCode::audienceCome) == 1; }));

    // Over the limit: Send changes nothing.
    auto field = screen->sendMessageTextField();
    ui::Probe probe(window);
    // One hundred letters and an é are 101 characters but 102 bytes in UTF-8, so the 101 in the
    // counter shows that characters are counted, not bytes.
    ASSERT_TRUE(probe.type(field, std::string(100, 'a') + "é"));
    EXPECT_EQ(screen->textNumber()->text(), "101/100");
    EXPECT_FALSE(field->type("\n"));
    EXPECT_FALSE(probe.pressReturn(field));
    EXPECT_EQ(screen->textNumber()->text(), "101/100");
    EXPECT_TRUE(field->isFirstResponder());

    // Exactly the limit goes out, with the keyboard closed and the field emptied.
    ASSERT_TRUE(field->deleteBackward());
    // Without the é the text is exactly 100 long. Return gives false here as it did over the
    // limit, so the emptied field and the counter tell that the text was taken, not the result.
    EXPECT_FALSE(probe.pressReturn(field));
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(screen->textNumber()->text(), "0/100");
    EXPECT_FALSE(field->isFirstResponder());
    ASSERT_TRUE(waitFor([&] { return host->count(LiveMessageCode::text) == 1; }));
    EXPECT_EQ(host->received.back().text, std::string(100, 'a'));

    // An empty field and Send: nothing goes out, but the keyboard closes.
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_FALSE(field->type("\n"));
    EXPECT_FALSE(field->isFirstResponder());

    // The host ends the broadcast: the visitor sees the end notice and leaves the chat, once.
    std::optional<bool> sent;
    host->conversation->sendMessage(LiveMessageAttributes::hostLeaveMessage(*LiveUser::create("h1", "Ann")),
                                    [&](bool ok, auto) { sent = ok; });
    ASSERT_TRUE(waitFor([&] { return sent.has_value(); }) && *sent);
    ASSERT_TRUE(waitFor([&] { return !screen->liveEndView()->isHidden(); }));
    EXPECT_EQ(screen->player()->playbackState(), media::MoviePlaybackState::stopped);
    // The departure goes two ways, as a message to the room and as a report to the platform, and
    // each is waited for by itself.
    ASSERT_TRUE(waitFor([&] { return host->count(LiveMessageCode::audienceLeave) == 1; }));
    ASSERT_TRUE(waitFor([&] { return requestsTo("/live/store/chat/room/leave") == 1; }));

    // Leaving the screen asks for the departure again; it has been announced already.
    screen->back();
    settle();
    ASSERT_TRUE(waitFor([&] { return requestsTo("/live/store/chat/room/leave") == 2; }));
    flushRequests();
    // The second departure reached the platform as a report but not the room as a message. The
    // single text shows that neither the overlong text nor the empty one went out.
    EXPECT_EQ(host->count(LiveMessageCode::audienceLeave), 1u);
    EXPECT_EQ(host->count(LiveMessageCode::text), 1u);
}

// A live room whose chat the visitor cannot reach says so on its chat page, and a text sent
// there is answered with the failure, never dropped without a word.
TEST_P(AudienceChatTest, ARoomWithoutItsChatSaysSoAndATextSentThereFails) {
    struct Case {
        const char* what;
        bool configured;
        std::string notice;
    };
    const Case cases[] = {
        {"no chat room on the service", true, "获取聊天室失败"},
        {"no messaging keys", false, "登录聊天室失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This drops the application id and server from SetUp for the rest of the loop too, so the
        // case without keys has to come last.
        if (!c.configured) MessagingClient::reset();
        auto room = makeRoom(1, "rtmp://127.0.0.1:1/live/stream1");
        // No room of this name is made on the server, while the visitor's account exists: the
        // sign-in works and the lookup of the room fails.
        room->roomID = "chat_nowhere";
        open(room);
        auto panel = screen->interactionVC();
        auto rows = [&] { return panel->messageTableView()->messageArray(); };
        ASSERT_TRUE(waitFor([&] { return !rows().empty(); }));
        ASSERT_EQ(rows().size(), 1u);
        EXPECT_EQ(rows()[0]->text.string(), c.notice);
        EXPECT_EQ(rows()[0]->type, LiveMessageType::notice);

        auto field = screen->sendMessageTextField();
        ui::Probe probe(window);
        ASSERT_TRUE(probe.type(field, "你好"));
        EXPECT_FALSE(probe.pressReturn(field));
        // The field is emptied although the text fails; the toast is what tells the visitor.
        EXPECT_EQ(field->text(), "");
        auto toast = ui::ProgressHUD::HUDForView(window);
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->label()->text(), "发送失败");
        // Gives a wrongly added row time to appear before the rows are counted again.
        settle();
        EXPECT_EQ(rows().size(), 1u) << "no line for a text that did not go out";

        // The next case opens a screen of its own, so this one is taken out of the window and
        // released first.
        window->setRootViewController(nullptr);
        screen.reset();
        settle();
    }
}

TEST_P(AudienceChatTest, AnEndedRoomsChatFillsThePageWithoutAField) {
    open(makeRoom(2));
    const auto page = screen->containerScrollView()->bounds();
    EXPECT_EQ(screen->interactionVC()->view()->frame(), (ui::Rect{0, 0, page.size.width, page.size.height}));
    EXPECT_EQ(screen->interactionVC()->view()->superview(), screen->containerScrollView());
    // The field object still exists in an ended room; it is just not placed in any view.
    EXPECT_FALSE(screen->sendMessageTextField()->superview());
}

}  // namespace
}  // namespace QVSite
