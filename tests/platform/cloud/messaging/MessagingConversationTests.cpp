#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/MessagingClient.h"
#include "cloud/MessagingClientDelegate.h"
#include "cloud/MessagingConversation.h"
#include "cloud/MessagingMessage.h"
#include "dispatch/MainQueue.h"
#include "dispatch/WallClock.h"
#include "support/ChatServerKinds.h"
#include "support/IoWait.h"
#include "support/MessagingMembers.h"
#include "support/ProsodyServer.h"
#include "support/ServerLogOnFailure.h"
#include "support/ServerProcess.h"
#include "support/SlowLink.h"
#include "support/XmppAdminRequest.h"

namespace {

using cloud::MessagingClient;
using cloud::MessagingConversation;
using cloud::MessagingMessage;
using testsupport::waitFor;

using Member = testsupport::MessagingMember;
using testsupport::RecordingDelegate;

// Each case runs against every server kind; one server of each kind serves all its cases.
class MessagingConversationTest : public testing::TestWithParam<testsupport::ChatServerKind> {
protected:
    static void TearDownTestSuite() { pool.stopAll(); }

    void SetUp() override {
        server = &pool.server(GetParam());
        MessagingClient::setApplicationId("app" + std::string(40, '0'), "key" + std::string(40, '1'));
        MessagingClient::setServer(server->messagingServer());
    }
    void TearDown() override {
        testsupport::printServerLogIfFailed(*server);
        MessagingClient::reset();
    }

    // A fresh name per use, so cases share the server without meeting.
    static std::string fresh(const std::string& stem) { return stem + std::to_string(++counter); }

    Member signIn(const std::string& stem) { return testsupport::signInMember(*server, fresh(stem)); }
    // A visitor signed in over `link` (which the case may hold) with the service's settings as
    // `adjust` leaves them, and the conversation of a fresh room, looked up but not joined.
    Member visitorOverLink(testsupport::SlowLink& link, std::string& room,
                           const std::function<void(cloud::MessagingServer&)>& adjust = {}) {
        auto linked = server->messagingServer();
        linked.port = link.port();
        if (adjust) adjust(linked);
        MessagingClient::setServer(linked);
        Member member = signIn("visitor");
        room = fresh("room");
        server->createRoom(room);
        // Held by the answer too, which may come after a wait that gave up.
        auto found = std::make_shared<std::shared_ptr<cloud::MessagingConversation>>();
        member.client->conversationWithId(room, [found](auto conversation, auto) { *found = conversation; });
        EXPECT_TRUE(waitFor([&] { return *found != nullptr; })) << room;
        member.conversation = *found;
        return member;
    }
    static bool open(const std::shared_ptr<MessagingClient>& client) { return testsupport::openClient(client); }
    static void enter(Member& member, const std::string& room) { testsupport::enterRoom(member, room); }

    // A fresh room with a host and a visitor in it.
    struct RoomOfTwo {
        std::string room;
        Member host, visitor;
    };
    RoomOfTwo roomOfTwo() {
        RoomOfTwo two{fresh("room"), signIn("host"), signIn("visitor")};
        server->createRoom(two.room);
        enter(two.host, two.room);
        enter(two.visitor, two.room);
        return two;
    }

    static bool send(Member& member, std::shared_ptr<MessagingMessage> message) {
        return testsupport::sendInRoom(member, std::move(message));
    }

    // How many sign-ins the server has refused so far. A marker member signs in
    // first: once the server's log shows that, it shows everything before it.
    int refusedUntilNow() {
        Member marker = signIn("marker");
        EXPECT_TRUE(waitFor([&] { return server->acceptedSignIns(marker.id) >= 1; }));
        return server->refusedSignIns();
    }

    static std::string attribute(const MessagingMessage& message, const std::string& key) {
        if (!message.attributes || !message.attributes->contains(key)) return "<none>";
        const auto& value = (*message.attributes)[key];
        return value.is_string() ? value.get<std::string>() : "<not a string>";
    }

    static testsupport::ChatServerPool pool;

    testsupport::ChatServer* server = nullptr;
    static int counter;
};

testsupport::ChatServerPool MessagingConversationTest::pool;
int MessagingConversationTest::counter = 0;

// A crash that loses a room is Prosody's: it keeps rooms made since its start in
// memory, where ejabberd writes them to its database at once.
class MessagingRoomLossTest : public MessagingConversationTest {
protected:
    testsupport::ProsodyServer& prosody() { return dynamic_cast<testsupport::ProsodyServer&>(*server); }
};

INSTANTIATE_TEST_SUITE_P(Prosody, MessagingRoomLossTest, testing::Values(testsupport::chatServerKinds().front()),
                         [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Servers, MessagingConversationTest, testing::ValuesIn(testsupport::chatServerKinds()),
                         [](const auto& info) { return info.param.name; });

TEST_P(MessagingConversationTest, SignsInWithTheDerivedPasswordAndNoOther) {
    Member alice = signIn("alice");
    EXPECT_TRUE(alice.client);

    // An account whose password was not derived from this client key is refused.
    const std::string mallory = fresh("mallory");
    server->createAccount(mallory, "guessed");
    EXPECT_FALSE(open(MessagingClient::create(mallory, "Mobile")));

    // The service's certificate must check out: without the authority that
    // issued it, the right password is never sent.
    auto untrusted = server->messagingServer();
    untrusted.caFile.clear();
    MessagingClient::setServer(untrusted);
    EXPECT_FALSE(open(MessagingClient::create(alice.id, "Mobile")));

    // Nor does a client without settings get anywhere.
    MessagingClient::reset();
    EXPECT_FALSE(open(MessagingClient::create(alice.id, "Mobile")));
}

// A message goes out as soon as it is written: Nagle's algorithm would hold it back until the
// service had acknowledged what went before.
TEST_P(MessagingConversationTest, TheConnectionSendsWithoutDelay) {
    Member alice = signIn("alice");
    const int port = server->messagingServer().port;
    int connections = 0;
    // This process's connections to the service: alice's, and any other case's still open.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.ss_family != AF_INET ||
            ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port) != port)
            continue;
        int noDelay = 0;
        socklen_t size = sizeof noDelay;
        ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
        EXPECT_NE(noDelay, 0) << "descriptor " << fd;
        ++connections;
    }
    EXPECT_GE(connections, 1);
}

// A refused log-in is not followed by another mechanism: the server counts each as a failure.
TEST_P(MessagingConversationTest, AWrongPasswordIsOneRefusedLogIn) {
    const int before = refusedUntilNow();
    const std::string mallory = fresh("mallory");
    server->createAccount(mallory, "guessed");
    EXPECT_FALSE(open(MessagingClient::create(mallory, "Mobile")));
    EXPECT_EQ(refusedUntilNow() - before, 1);
}

TEST_P(MessagingConversationTest, RefusedWhileReconnectingItBacksOffThenGoesOffline) {
    Member visitor = signIn("visitor");
    const int before = refusedUntilNow();
    server->changePassword(visitor.id, "no-longer-derived");
    server->dropConnections(visitor.id);
    const auto dropped = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return visitor.delegate->saw("offline"); }));
    // Three refusals, with pauses of half a second and a second between them, then it gives up.
    EXPECT_GE(std::chrono::steady_clock::now() - dropped, std::chrono::milliseconds(1500));
    EXPECT_EQ(refusedUntilNow() - before, 3);
    const std::vector<std::string> expected{"paused", "resuming", "resuming", "resuming", "offline"};
    EXPECT_EQ(visitor.delegate->events, expected);
}

TEST_P(MessagingConversationTest, AnAddressThatRefusesGivesWayToTheNext) {
    auto settings = server->messagingServer();
    settings.fallbacks = {{settings.address, settings.port}};
    settings.port = testsupport::freeLoopbackPort();  // nothing listens there
    MessagingClient::setServer(settings);
    Member visitor = signIn("visitor");
    // Each reconnection walks the addresses again.
    server->dropConnections(visitor.id);
    ASSERT_TRUE(waitFor([&] { return visitor.delegate->saw("resumed"); }));
}

// A second client of the first's member signs in with force: the first goes offline and does not
// come back, and the new one stays.
void expectTheSecondSignInWins(Member& first) {
    auto second = MessagingClient::create(first.id, "Mobile");
    auto secondDelegate = std::make_shared<RecordingDelegate>();
    second->setDelegate(secondDelegate);
    ASSERT_TRUE(testsupport::openClient(second));
    ASSERT_TRUE(waitFor([&] { return first.delegate->saw("offline"); }));
    EXPECT_FALSE(first.delegate->saw("resuming"));
    EXPECT_TRUE(secondDelegate->events.empty());
}

TEST_P(MessagingConversationTest, AForcedSecondSignInSendsTheFirstOffline) {
    Member first = signIn("host");
    expectTheSecondSignInWins(first);
}

// When the first session's link is slow, its quiet retry reaches the newer session seconds after
// that one signed in, yet soon enough for the newer one to be retried in turn: the newer sign-in
// still wins.
TEST_P(MessagingConversationTest, AForcedSecondSignInWinsOverASessionOnASlowLink) {
    const auto direct = server->messagingServer();
    testsupport::SlowLink link(direct.address, direct.port, std::chrono::milliseconds(250));
    auto slow = direct;
    slow.port = link.port();
    MessagingClient::setServer(slow);
    Member first = signIn("host");
    MessagingClient::setServer(direct);
    expectTheSecondSignInWins(first);
}

// A takeover right after the client's own sign-in may be the service ordering two sign-ins the
// wrong way round (a cluster's nodes do), so the client signs in once more, quietly, and is back
// in its room. Here a stale session of the same member plays that part and then goes.
TEST_P(MessagingConversationTest, ATakeoverRightAfterSigningInIsRetriedOnce) {
    const std::string room = fresh("room");
    server->createRoom(room);
    Member host = signIn("host");
    enter(host, room);
    Member visitor = signIn("visitor");
    enter(visitor, room);
    auto stale = MessagingClient::create(visitor.id, "Mobile");
    ASSERT_TRUE(open(stale));
    std::optional<bool> closed;
    stale->close([&](bool succeeded, auto) { closed = succeeded; });
    ASSERT_TRUE(waitFor([&] { return closed.has_value(); }));

    ASSERT_TRUE(waitFor([&] { return server->acceptedSignIns(visitor.id) >= 3; }));
    const std::string words = "are you back?";
    ASSERT_TRUE(waitFor([&] {
        // Until the visitor is back in the room the host's messages pass it by; say it again until one arrives.
        if (!visitor.delegate->typed.empty() || visitor.delegate->saw("offline")) return true;
        send(host, MessagingMessage::messageWithText(words, {{"Live_Message_Type_KEY", "1"}}));
        return false;
    }));
    ASSERT_FALSE(visitor.delegate->typed.empty());
    EXPECT_EQ(visitor.delegate->typed.back().text, words);
    // The owner heard of nothing: the retry belongs to signing in.
    EXPECT_TRUE(visitor.delegate->events.empty());
}

// On a session open longer, a takeover is final.
TEST_P(MessagingConversationTest, ATakeoverOfALongerOpenSessionIsFinal) {
    const auto signingIn = std::chrono::steady_clock::now();
    Member visitor = signIn("visitor");
    const auto signedIn = std::chrono::steady_clock::now();
    // The behaviour itself is about time: wait until the session is older than the grace after signing
    // in (fifteen seconds and as long as the sign-in took).
    const auto grace = std::chrono::seconds(15) + (signedIn - signingIn);
    ASSERT_TRUE(waitFor([&] { return std::chrono::steady_clock::now() - signedIn > grace; }));
    auto second = MessagingClient::create(visitor.id, "Mobile");
    ASSERT_TRUE(open(second));
    ASSERT_TRUE(waitFor([&] { return visitor.delegate->saw("offline"); }));
    const std::vector<std::string> expected{"offline"};
    EXPECT_EQ(visitor.delegate->events, expected);
    // The newer session stays, and can be used.
    const std::string room = fresh("room");
    server->createRoom(room);
    Member newer{visitor.id, second, std::make_shared<RecordingDelegate>(), nullptr};
    second->setDelegate(newer.delegate);
    enter(newer, room);
    EXPECT_TRUE(send(newer, MessagingMessage::messageWithText("still me", {})));
    EXPECT_TRUE(newer.delegate->events.empty());
}

TEST_P(MessagingConversationTest, LooksConversationsUp) {
    Member alice = signIn("alice");
    const std::string room = fresh("room");
    server->createRoom(room);
    std::vector<std::pair<std::string, bool>> cases{{room, true}, {fresh("missing"), false}};
    for (const auto& [id, exists] : cases) {
        bool answered = false;
        alice.client->conversationWithId(id, [&](auto conversation, auto error) {
            EXPECT_FALSE(error) << id;
            EXPECT_EQ(conversation != nullptr, exists) << id;
            if (conversation) {
                EXPECT_EQ(conversation->conversationId(), id);
            }
            answered = true;
        });
        ASSERT_TRUE(waitFor([&] { return answered; })) << id;
    }
}

// Any account can send a member a reply under the name of a pending join: room ids and the
// member's address are known. Only the room's own answer ends the join. The member's join is held
// on its way to the server until another account's forged reply has reached the member, so the
// forgery comes first.
TEST_P(MessagingConversationTest, OnlyTheRoomAnswersAJoin) {
    struct Case {
        std::string forged;  // the type of the forged reply
        bool roomGrants;
    };
    // A welcome to a join the room refuses, a refusal of a join it grants.
    for (const auto& [forged, roomGrants] : {Case{"result", false}, Case{"error", true}}) {
        SCOPED_TRACE(forged);
        const auto direct = server->messagingServer();
        testsupport::SlowLink link(direct.address, direct.port, std::chrono::milliseconds(0));
        std::string room;
        Member member = visitorOverLink(link, room);
        ASSERT_TRUE(member.conversation);
        // Gone, the room refuses the join: only an admin makes rooms.
        if (!roomGrants) server->destroyRoom(room);

        link.hold();
        std::optional<bool> joined;
        member.conversation->join([&](bool succeeded, auto) { joined = succeeded; });
        ASSERT_TRUE(waitFor([&] { return link.heldBytes() > 0; }));
        const std::string forger = fresh("forger");
        server->createAccount(forger, "forger");
        const std::string reply =
            "<iq type='" + forged + "' id='join:" + room + "' to='" + member.id + "@" + direct.domain + "/Mobile'>" +
            (forged == "error"
                 ? "<error type='cancel'><not-allowed xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>"
                 : "") +
            "</iq>";
        // The server's answer to the ping says that it has passed the forged reply on.
        testsupport::xmppAdminRequest(
            direct, forger, "forger", {reply},
            "<iq type='get' id='ping' to='" + direct.domain + "'><ping xmlns='urn:xmpp:ping'/></iq>");
        link.release();

        ASSERT_TRUE(waitFor([&] { return joined.has_value(); }));
        EXPECT_EQ(*joined, roomGrants);
        EXPECT_TRUE(member.delegate->events.empty()) << testing::PrintToString(member.delegate->events);
    }
}

// A room may let the member in only after the join has given up waiting (a slow room, a slow link):
// the member was told that the join failed, and must not stay in the room for the service, seen by
// the others, while its client drops everything the room passes on. The join is held on its way to
// the server past the reply time-out, shortened here.
TEST_P(MessagingConversationTest, AJoinAnsweredTooLateLeavesTheMemberOutOfTheRoom) {
    const auto direct = server->messagingServer();
    testsupport::SlowLink link(direct.address, direct.port, std::chrono::milliseconds(0));
    std::string room;
    Member member = visitorOverLink(
        link, room, [](cloud::MessagingServer& linked) { linked.replyTimeout = std::chrono::seconds(3); });
    ASSERT_TRUE(member.conversation);

    link.hold();
    std::optional<bool> joined;
    member.conversation->join([&](bool succeeded, auto) { joined = succeeded; });
    ASSERT_TRUE(waitFor([&] { return joined.has_value(); }));
    EXPECT_FALSE(*joined);
    link.release();
    // The room answers a lookup sent after the join only once it has let the member in.
    bool lookedUp = false;
    member.client->conversationWithId(room, [&](auto, auto) { lookedUp = true; });
    ASSERT_TRUE(waitFor([&] { return lookedUp; }));
    EXPECT_TRUE(waitFor([&] { return !server->seats(room, member.id); }));
    EXPECT_TRUE(member.delegate->events.empty()) << testing::PrintToString(member.delegate->events);
}

TEST_P(MessagingConversationTest, FansOutToTheOthersWithoutEchoToTheSender) {
    const std::string room = fresh("room");
    server->createRoom(room);
    Member alice = signIn("alice"), bob = signIn("bob"), carol = signIn("carol");
    for (Member* member : {&alice, &bob, &carol}) enter(*member, room);

    const std::map<std::string, std::string> attributes{{"Live_Message_Type_KEY", "1"},
                                                        {"Live_Message_Sender_Nickname", "Alice <b>&amp;</b>"},
                                                        {"Live_Message_Avatar_KEY", "https://x.example/a.png?x=1&y=2"}};
    // A message is stamped by the process's wall clock when it arrives.
    dispatch::ScopedWallClock clock(1'800'000'000.25);
    ASSERT_TRUE(send(alice, MessagingMessage::messageWithText("hello \"there\" </body>", attributes)));
    ASSERT_TRUE(waitFor([&] { return !bob.delegate->typed.empty() && !carol.delegate->typed.empty(); }));
    for (Member* receiver : {&bob, &carol}) {
        const auto& message = receiver->delegate->typed.front();
        EXPECT_EQ(message.clientId, alice.id);
        EXPECT_EQ(message.conversationId, room);
        EXPECT_EQ(message.text, "hello \"there\" </body>");
        EXPECT_EQ(message.mediaType, MessagingMessage::textType);
        EXPECT_EQ(message.sendTimestamp, 1'800'000'000'250);
        for (const auto& [key, value] : attributes) EXPECT_EQ(attribute(message, key), value) << key;
    }

    // Bob's answer reaches Alice; her own message never came back to her.
    ASSERT_TRUE(send(bob, MessagingMessage::messageWithText("hi", {{"Live_Message_Type_KEY", "1"}})));
    ASSERT_TRUE(waitFor([&] { return !alice.delegate->typed.empty(); }));
    ASSERT_EQ(alice.delegate->typed.size(), 1u);
    EXPECT_EQ(alice.delegate->typed.front().clientId, bob.id);
    EXPECT_EQ(alice.delegate->typed.front().text, "hi");
    EXPECT_TRUE(alice.delegate->untyped.empty());
}

TEST_P(MessagingConversationTest, HandsTheLastMessagesOverOldestFirst) {
    const std::string room = fresh("room");
    server->createRoom(room);
    Member alice = signIn("alice");
    enter(alice, room);
    // More than the server hands out in one page, so the query pages back.
    const int sent = 60;
    std::atomic<int> acknowledged{0};
    for (int i = 0; i < sent; ++i) {
        alice.conversation->sendMessage(
            MessagingMessage::messageWithText("line " + std::to_string(i), {{"Live_Message_Type_KEY", "1"}}),
            [&](bool succeeded, auto) { acknowledged += succeeded ? 1 : 0; });
    }
    ASSERT_TRUE(waitFor([&] { return acknowledged == sent; }));

    Member visitor = signIn("visitor");
    bool looked = false;
    visitor.client->conversationWithId(room, [&](auto conversation, auto) {
        visitor.conversation = conversation;
        looked = true;
    });
    ASSERT_TRUE(waitFor([&] { return looked; }));
    ASSERT_TRUE(visitor.conversation);
    const int limit = 55;
    std::optional<std::vector<std::shared_ptr<MessagingMessage>>> history;
    visitor.conversation->queryMessagesWithLimit(limit, [&](auto messages, auto error) {
        EXPECT_FALSE(error);
        history = messages;
    });
    ASSERT_TRUE(waitFor([&] { return history.has_value(); }));
    ASSERT_EQ(history->size(), static_cast<size_t>(limit));
    for (int i = 0; i < limit; ++i) {
        const auto& message = *(*history)[i];
        EXPECT_EQ(message.text, "line " + std::to_string(sent - limit + i));
        EXPECT_EQ(message.clientId, alice.id);
        EXPECT_EQ(attribute(message, "Live_Message_Type_KEY"), "1");
    }
}

// The service folds the local part of every address to lower case; the app's ids keep their
// letters in what the client reports.
TEST_P(MessagingConversationTest, MatchesRoomsAndMembersWhateverTheirLetterCase) {
    struct Case {
        std::string label, room, sender, receiver;
    };
    const std::vector<Case> cases{
        {"lower case", fresh("room"), "alice", "bob"},
        {"mixed-case room", fresh("CaseUpper"), "alice", "bob"},
        {"mixed-case members", fresh("room"), "AliceX", "BobX"},
    };
    // Each case on its own, so that one that fails leaves the others to run.
    auto check = [&](const Case& c) {
        // Made under the name the service gives the room.
        std::string serviceRoom = c.room;
        std::transform(serviceRoom.begin(), serviceRoom.end(), serviceRoom.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        server->createRoom(serviceRoom);
        Member sender = signIn(c.sender), receiver = signIn(c.receiver);
        ASSERT_NO_FATAL_FAILURE(enter(sender, c.room));
        ASSERT_NO_FATAL_FAILURE(enter(receiver, c.room));

        ASSERT_TRUE(send(sender, MessagingMessage::messageWithText("hello", {{"Live_Message_Type_KEY", "1"}})));
        ASSERT_TRUE(waitFor([&] { return !receiver.delegate->typed.empty(); }));
        const auto& received = receiver.delegate->typed.front();
        EXPECT_EQ(received.text, "hello");
        EXPECT_EQ(received.clientId, sender.id);
        EXPECT_EQ(received.conversationId, c.room);

        std::optional<std::vector<std::shared_ptr<MessagingMessage>>> history;
        receiver.conversation->queryMessagesWithLimit(10, [&](auto messages, auto error) {
            EXPECT_FALSE(error);
            history = messages;
        });
        ASSERT_TRUE(waitFor([&] { return history.has_value(); }));
        ASSERT_EQ(history->size(), 1u);
        EXPECT_EQ(history->front()->text, "hello");
        EXPECT_EQ(history->front()->clientId, sender.id);
        EXPECT_EQ(history->front()->conversationId, c.room);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        check(c);
    }
}

// Counts the copies of itself that are let go off the main thread.
struct ThreadWitness {
    explicit ThreadWitness(std::shared_ptr<std::atomic<int>> counter) : offMain(std::move(counter)) {}
    ThreadWitness(const ThreadWitness&) = default;
    ThreadWitness(ThreadWitness&& other) noexcept : offMain(std::move(other.offMain)) {}
    ~ThreadWitness() {
        if (offMain && !dispatch::MainQueue::shared().isMainThread()) ++*offMain;
    }
    std::shared_ptr<std::atomic<int>> offMain;
};

// A callback often holds its caller and, through it, the client: let go on the connection's
// thread, it could make that thread release the client and wait for itself to end.
TEST_P(MessagingConversationTest, CallbacksAreLetGoOnTheMainThreadOnly) {
    const std::string room = fresh("room");
    server->createRoom(room);
    auto offMain = std::make_shared<std::atomic<int>>(0);
    const ThreadWitness witness(offMain);
    {
        const std::string id = fresh("alice");
        server->createAccount(id, MessagingClient::accountPassword(id));
        auto client = MessagingClient::create(id, "Mobile");
        int replies = 0;
        client->openWithForce([&replies, witness](bool, auto) { ++replies; });
        ASSERT_TRUE(waitFor([&] { return replies == 1; }));
        std::shared_ptr<MessagingConversation> conversation;
        client->conversationWithId(room, [&, witness](auto found, auto) {
            conversation = found;
            ++replies;
        });
        ASSERT_TRUE(waitFor([&] { return replies == 2; }));
        ASSERT_TRUE(conversation);
        conversation->join([&replies, witness](bool, auto) { ++replies; });
        conversation->sendMessage(MessagingMessage::messageWithText("hi", {}),
                                  [&replies, witness](bool, auto) { ++replies; });
        conversation->queryMessagesWithLimit(5, [&replies, witness](auto, auto) { ++replies; });
        conversation->quit([&replies, witness](bool, auto) { ++replies; });
        client->close([&replies, witness](bool, auto) { ++replies; });
        ASSERT_TRUE(waitFor([&] { return replies == 7; }));
        // Letting the client go ends its thread, with whatever that thread still held.
    }
    EXPECT_EQ(*offMain, 0);
}

TEST_P(MessagingConversationTest, ReportsKicksToTheRemovedMemberAndToTheOthers) {
    auto [room, host, visitor] = roomOfTwo();
    server->kick(room, visitor.id);
    ASSERT_TRUE(waitFor([&] { return visitor.delegate->saw("kicked:" + room); }));
    ASSERT_TRUE(waitFor([&] { return host.delegate->saw("removed:" + room + ":" + visitor.id); }));
    EXPECT_FALSE(host.delegate->saw("kicked:" + room));
    // Out of the room, the visitor can no longer speak in it.
    EXPECT_FALSE(send(visitor, MessagingMessage::messageWithText("still here?", {})));
}

TEST_P(MessagingConversationTest, ALostConnectionPausesResumesAndRejoins) {
    auto [room, host, visitor] = roomOfTwo();
    server->dropConnections(visitor.id);
    ASSERT_TRUE(waitFor([&] { return visitor.delegate->saw("resumed"); }));
    const std::vector<std::string> expected{"paused", "resuming", "resumed"};
    EXPECT_EQ(visitor.delegate->events, expected);
    // Back in the room: the host's messages reach the visitor again.
    ASSERT_TRUE(send(host, MessagingMessage::messageWithText("welcome back", {{"Live_Message_Type_KEY", "1"}})));
    ASSERT_TRUE(waitFor([&] { return !visitor.delegate->typed.empty(); }));
    EXPECT_EQ(visitor.delegate->typed.back().text, "welcome back");
}

TEST_P(MessagingRoomLossTest, ARoomTheServerLostIsUnavailableAndJoinedAgainOnceItIsBack) {
    auto [room, host, visitor] = roomOfTwo();
    // The room lived only in the server's memory: after a crash and a restart the
    // connection comes back, but the room refuses the rejoin.
    prosody().crash();
    prosody().restart();
    const std::string unavailable = "unavailable:" + room;
    ASSERT_TRUE(waitFor([&] { return visitor.delegate->saw(unavailable) && host.delegate->saw(unavailable); }));
    EXPECT_FALSE(visitor.delegate->saw("resumed"));
    EXPECT_FALSE(send(visitor, MessagingMessage::messageWithText("anyone?", {{"Live_Message_Type_KEY", "1"}})));
    // The join is tried again, and refused again while the room is missing.
    ASSERT_TRUE(waitFor([&] { return visitor.delegate->count(unavailable) >= 2; }));
    EXPECT_FALSE(visitor.delegate->saw("resumed"));

    server->createRoom(room);
    ASSERT_TRUE(waitFor([&] { return visitor.delegate->saw("resumed") && host.delegate->saw("resumed"); }));
    EXPECT_EQ(visitor.delegate->events.front(), "paused");
    EXPECT_EQ(visitor.delegate->events.back(), "resumed");
    EXPECT_EQ(visitor.delegate->count("resumed"), 1u);
    ASSERT_TRUE(send(host, MessagingMessage::messageWithText("back again", {{"Live_Message_Type_KEY", "1"}})));
    ASSERT_TRUE(waitFor([&] { return !visitor.delegate->typed.empty(); }));
    EXPECT_EQ(visitor.delegate->typed.back().text, "back again");
}

// A member in a room that goes on as before is told so by each quiet check, and stays in it.
TEST_P(MessagingConversationTest, QuietChecksLeaveAMemberInARoomThatIsThere) {
    auto settings = server->messagingServer();
    settings.roomCheckInterval = std::chrono::milliseconds(300);
    MessagingClient::setServer(settings);
    auto [room, host, visitor] = roomOfTwo();
    // The checks come with time: let several of them pass.
    const auto joined = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return std::chrono::steady_clock::now() - joined > std::chrono::seconds(3); }));
    EXPECT_TRUE(visitor.delegate->events.empty()) << testing::PrintToString(visitor.delegate->events);
    EXPECT_TRUE(host.delegate->events.empty()) << testing::PrintToString(host.delegate->events);
    ASSERT_TRUE(send(host, MessagingMessage::messageWithText("still there", {{"Live_Message_Type_KEY", "1"}})));
    ASSERT_TRUE(waitFor([&] { return !visitor.delegate->typed.empty(); }));
    EXPECT_EQ(visitor.delegate->typed.back().text, "still there");
}

// A room that ends while its members are in it is unavailable to them for as long as it is
// gone: the client tries to join it again and says it is back only once it is.
TEST_P(MessagingConversationTest, AnEndedRoomIsUnavailableUntilItIsMadeAgain) {
    auto [room, host, visitor] = roomOfTwo();
    server->destroyRoom(room);
    const std::string unavailable = "unavailable:" + room;
    ASSERT_TRUE(waitFor([&] { return visitor.delegate->count(unavailable) >= 2 && host.delegate->saw(unavailable); }));
    EXPECT_FALSE(send(visitor, MessagingMessage::messageWithText("anyone?", {{"Live_Message_Type_KEY", "1"}})));
    EXPECT_FALSE(visitor.delegate->saw("resumed"));
    EXPECT_FALSE(host.delegate->saw("resumed"));

    server->createRoom(room);
    ASSERT_TRUE(waitFor([&] { return visitor.delegate->saw("resumed") && host.delegate->saw("resumed"); }));
    EXPECT_EQ(visitor.delegate->events.front(), unavailable);
    EXPECT_EQ(visitor.delegate->count("resumed"), 1u);
    ASSERT_TRUE(send(host, MessagingMessage::messageWithText("made again", {{"Live_Message_Type_KEY", "1"}})));
    ASSERT_TRUE(waitFor([&] { return !visitor.delegate->typed.empty(); }));
    EXPECT_EQ(visitor.delegate->typed.back().text, "made again");
}

TEST_P(MessagingConversationTest, HostileMessagesAreBoundedAndNeverTrusted) {
    const std::string room = fresh("room");
    server->createRoom(room);
    Member visitor = signIn("visitor");
    enter(visitor, room);
    const std::string victim = fresh("host");
    const std::string huge(100 * 1024, 'x');
    std::string many;
    for (int i = 0; i < 100; ++i) many += "<attribute name='k" + std::to_string(i) + "'>v</attribute>";
    const std::string ns = "urn:x-quovanta:messaging:0";
    // Each arrives as if from an occupant named after the victim, who is not in the room.
    const std::vector<std::string> stanzas{
        "<message><body>" + huge + "</body><typed xmlns='" + ns + "' type='-1'><attribute name='a'>" + huge +
            "</attribute><attribute name='Live_Message_Type_KEY'>1</attribute></typed></message>",
        "<message><body>markup</body><typed xmlns='" + ns +
            "' type='abc'><attribute name='Live_Message_Type_KEY'><b>1</b></attribute><attribute>no name</attribute>"
            "<attribute name='Live_Message_Sender_Nickname'>&lt;script&gt;alert(1)&lt;/script&gt;</attribute>"
            "</typed><x xmlns='http://jabber.org/protocol/muc#user'><item jid='" +
            victim + "@localhost'/></x></message>",
        "<message><body>many</body><typed xmlns='" + ns + "' type='-1'>" + many + "</typed></message>",
        "<message><body>plain</body></message>",
    };
    for (const auto& stanza : stanzas) server->injectIntoRoom(room, victim, stanza);
    ASSERT_TRUE(waitFor([&] { return visitor.delegate->typed.size() == 3 && visitor.delegate->untyped.size() == 1; }))
        << visitor.delegate->typed.size() << " typed, " << visitor.delegate->untyped.size() << " untyped";

    const auto& big = visitor.delegate->typed[0];
    EXPECT_EQ(big.text->size(), 64u * 1024);
    EXPECT_EQ(attribute(big, "a"), "<none>");
    EXPECT_EQ(attribute(big, "Live_Message_Type_KEY"), "1");

    const auto& markup = visitor.delegate->typed[1];
    EXPECT_EQ(markup.mediaType, MessagingMessage::textType);
    EXPECT_EQ(attribute(markup, "Live_Message_Type_KEY"), "<none>");
    EXPECT_EQ(attribute(markup, "Live_Message_Sender_Nickname"), "<script>alert(1)</script>");
    EXPECT_EQ(markup.attributes->size(), 1u);

    EXPECT_EQ(visitor.delegate->typed[2].attributes->size(), 32u);
    EXPECT_EQ(visitor.delegate->untyped[0].text, "plain");
    // The name an occupant goes by is no proof of who sent it.
    for (const auto& message : visitor.delegate->typed) EXPECT_EQ(message.clientId, "");
}

}  // namespace
