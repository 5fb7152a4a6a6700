/*
 * Runs a whole chat between a host and a visitor against each kind of chat server, in a room made
 * by the site's own request classes. The stream is created first, its name goes into the room
 * request, and the room id from that reply is what both clients look up and join. Only then do
 * messages pass: a chat text from visitor to host, then a host-leave notice back, each decoded
 * from the receiver's inbox. Answers arrive through callbacks, so each step waits for the one it
 * builds on.
 */
#include <gtest/gtest.h>

#include "QVSite/Live/LiveMessageAttributes.h"
#include "QVSite/Networking/CreateChatRoomRequest.h"
#include "QVSite/Networking/CreateStreamRequest.h"
#include "cloud/MessagingClient.h"
#include "cloud/MessagingClientDelegate.h"
#include "cloud/MessagingConversation.h"
#include "cloud/MessagingMessage.h"
#include "support/ChatServerKinds.h"
#include "support/IoWait.h"
#include "support/MessagingInbox.h"
#include "support/TemporaryHome.h"
#include "support/app/FakeLiveApi.h"
#include "support/app/FakePlatform.h"

namespace QVSite {
namespace {

using testsupport::waitFor;

using Inbox = testsupport::MessagingInbox;

// The client and conversation stay null until the setup loop fills them. The inbox exists from the
// start, so it can become the delegate before the connection opens.
struct Participant {
    std::shared_ptr<cloud::MessagingClient> client;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    std::shared_ptr<cloud::MessagingConversation> conversation;
};

// A room made through the platform's endpoints is a chat room both members can use with the attribute codec.
class ChatRoomOverTheWire : public testing::TestWithParam<testsupport::ChatServerKind> {};

// The server's name becomes the suffix of the test's name, so names must be unique and hold only
// letters, digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Servers, ChatRoomOverTheWire, testing::ValuesIn(testsupport::chatServerKinds()),
                         [](const auto& info) { return info.param.name; });

TEST_P(ChatRoomOverTheWire, TheCreatedRoomCarriesTheCodecsMessagesBetweenHostAndVisitor) {
    testsupport::TemporaryHome home;
    std::unique_ptr<testsupport::ChatServer> chat = GetParam().make("localhost", nullptr);
    testsupport::FakePlatform platform;
    testsupport::FakeLiveApi live{platform, chat.get()};
    cloud::MessagingClient::setApplicationId("app" + std::string(40, '0'), "key" + std::string(40, '1'));
    cloud::MessagingClient::setServer(chat->messagingServer());
    live.addMember({"1001", "Host", "13800138000", "", ""});
    live.addMember({"2002", "Visitor", "", "https://img.example/v.png", ""});

    std::string streamName, roomId, failure;
    // The waits below take an empty failure as no answer yet, so an error without a text is stored
    // as "failed".
    auto failed = [&](const std::string& message) { failure = message.empty() ? "failed" : message; };
    CreateStreamRequest::create(
        "site1", [&](const foundation::Json& reply) { streamName = reply["streamName"].string(); }, failed)
        ->send();
    ASSERT_TRUE(waitFor([&] { return !streamName.empty() || !failure.empty(); }));
    ASSERT_EQ(failure, "");
    CreateChatRoomRequest::create(
        "1001", "site1", streamName, [&](const foundation::Json& reply) { roomId = reply["roomId"].string(); }, failed)
        ->send();
    ASSERT_TRUE(waitFor([&] { return !roomId.empty() || !failure.empty(); }));
    ASSERT_EQ(failure, "");

    Participant host, visitor;
    // The pair type is spelled out once so that the list's element type can be deduced. The list's
    // elements are const copies, so pointers are needed to fill the two locals.
    for (const auto& entry : {std::pair<Participant*, std::string>{&host, "1001"}, {&visitor, "2002"}}) {
        Participant* participant = entry.first;
        const std::string& id = entry.second;
        participant->client = cloud::MessagingClient::create(id, "Mobile");
        participant->client->setDelegate(participant->inbox);
        // The optional tells no answer yet from an answer of false, so the wait also ends on a
        // refusal and the next assert reports it.
        std::optional<bool> opened;
        participant->client->openWithForce([&](bool ok, auto) { opened = ok; });
        ASSERT_TRUE(waitFor([&] { return opened.has_value(); }));
        ASSERT_TRUE(*opened) << id;
        // A separate flag ends the wait even when the answer is a null conversation.
        bool looked = false;
        participant->client->conversationWithId(roomId, [&](auto conversation, auto) {
            participant->conversation = conversation;
            looked = true;
        });
        ASSERT_TRUE(waitFor([&] { return looked; }));
        ASSERT_TRUE(participant->conversation) << id;
        std::optional<bool> joined;
        participant->conversation->join([&](bool ok, auto) { joined = ok; });
        ASSERT_TRUE(waitFor([&] { return joined.has_value(); }));
        ASSERT_TRUE(*joined);
    }

    auto visitorUser = LiveUser::create("2002", "Visitor", foundation::Url::parse("https://img.example/v.png"));
    std::optional<bool> sent;
    visitor.conversation->sendMessage(LiveMessageAttributes::chatText("你好 <b>host</b>", *visitorUser),
                                      [&](bool ok, auto) { sent = ok; });
    ASSERT_TRUE(waitFor([&] { return !host.inbox->messages.empty(); }));
    auto text = LiveMessageAttributes::decode(host.inbox->messages.front());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->code, LiveMessageCode::text);
    EXPECT_EQ(text->senderId, "2002");
    EXPECT_EQ(text->nickname, "Visitor");
    EXPECT_EQ(text->avatar, "https://img.example/v.png");
    EXPECT_EQ(text->text, "你好 <b>host</b>");

    // Without a name the nickname is expected to be built from the id: 1001 gives "用户 1001 ",
    // trailing space included.
    auto hostUser = LiveUser::create("1001", std::nullopt);
    host.conversation->sendMessage(LiveMessageAttributes::hostLeaveMessage(*hostUser), [](bool, auto) {});
    // The first message here must be the host's notice, so the visitor's own chat text may not
    // have landed in the visitor's inbox.
    ASSERT_TRUE(waitFor([&] { return !visitor.inbox->messages.empty(); }));
    auto ended = LiveMessageAttributes::decode(visitor.inbox->messages.front());
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, LiveMessageCode::hostLeave);
    EXPECT_EQ(ended->nickname, "用户 1001 ");
    EXPECT_EQ(ended->senderId, "1001");
    cloud::MessagingClient::reset();
}

}  // namespace
}  // namespace QVSite
