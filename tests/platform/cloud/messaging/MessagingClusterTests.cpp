#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/MessagingClient.h"
#include "cloud/MessagingConversation.h"
#include "cloud/MessagingMessage.h"
#include "support/EjabberdCluster.h"
#include "support/IoWait.h"
#include "support/MessagingMembers.h"

namespace {

using cloud::MessagingClient;
using cloud::MessagingMessage;
using testsupport::MessagingMember;
using testsupport::waitFor;

// Members on both nodes of a two-node ejabberd cluster, in rooms that live on one of them.
class MessagingClusterTest : public testing::Test {
protected:
    static void SetUpTestSuite() { cluster = new testsupport::EjabberdCluster(); }
    static void TearDownTestSuite() {
        delete cluster;
        cluster = nullptr;
    }

    void SetUp() override {
        MessagingClient::setApplicationId("app" + std::string(40, '0'), "key" + std::string(40, '1'));
    }
    void TearDown() override {
        MessagingClient::reset();
        // A case that stopped a node and failed before starting it again leaves the cluster whole.
        for (int node : {0, 1}) {
            if (!cluster->node(node).running()) cluster->node(node).restart();
        }
    }

    static std::string fresh(const std::string& stem) { return stem + std::to_string(++counter); }

    // A member signed in on the given node; one that checks its rooms after the given quiet spell.
    static MessagingMember signInOn(int node, const std::string& stem,
                                    std::chrono::milliseconds roomCheckInterval = std::chrono::minutes(10)) {
        auto settings = cluster->node(node).messagingServer();
        settings.roomCheckInterval = roomCheckInterval;
        MessagingClient::setServer(settings);
        return testsupport::signInMember(cluster->node(node), fresh(stem));
    }

    // Nothing said the room was back before it was: one report of it, after the client heard it was gone.
    static void expectBackOnlyOnceAfterLoss(const MessagingMember& member, const std::string& room) {
        const auto& events = member.delegate->events;
        ASSERT_FALSE(events.empty()) << member.id;
        EXPECT_EQ(events.front(), "unavailable:" + room) << member.id;
        EXPECT_EQ(events.back(), "resumed") << member.id;
        EXPECT_EQ(member.delegate->count("resumed"), 1u) << member.id;
    }

    // The message reaches every listener, which shows that each is in the room.
    static void expectHeard(MessagingMember& speaker, std::vector<MessagingMember*> listeners,
                            const std::string& words) {
        ASSERT_TRUE(testsupport::sendInRoom(speaker, text(words))) << speaker.id;
        for (auto* listener : listeners) {
            ASSERT_TRUE(waitFor([&] {
                const auto& typed = listener->delegate->typed;
                return !typed.empty() && typed.back().text == words;
            })) << listener->id;
        }
    }

    static std::shared_ptr<MessagingMessage> text(const std::string& words) {
        return MessagingMessage::messageWithText(words, {{"Live_Message_Type_KEY", "1"}});
    }

    static testsupport::EjabberdCluster* cluster;
    static int counter;
};

testsupport::EjabberdCluster* MessagingClusterTest::cluster = nullptr;
int MessagingClusterTest::counter = 0;

TEST_F(MessagingClusterTest, MessagesGoBothWaysBetweenTheNodes) {
    const std::string room = fresh("room");
    cluster->node(0).createRoom(room);
    MessagingMember alice = signInOn(0, "alice"), bob = signInOn(1, "bob");
    testsupport::enterRoom(alice, room);
    testsupport::enterRoom(bob, room);
    ASSERT_TRUE(testsupport::sendInRoom(alice, text("from the first node")));
    ASSERT_TRUE(waitFor([&] { return !bob.delegate->typed.empty(); }));
    EXPECT_EQ(bob.delegate->typed.back().text, "from the first node");
    EXPECT_EQ(bob.delegate->typed.back().clientId, alice.id);
    ASSERT_TRUE(testsupport::sendInRoom(bob, text("from the second node")));
    ASSERT_TRUE(waitFor([&] { return !alice.delegate->typed.empty(); }));
    EXPECT_EQ(alice.delegate->typed.back().text, "from the second node");
    EXPECT_EQ(alice.delegate->typed.back().clientId, bob.id);
}

TEST_F(MessagingClusterTest, EitherNodeHandsOverTheRoomsHistory) {
    const std::string room = fresh("room");
    cluster->node(1).createRoom(room);
    MessagingMember host = signInOn(0, "host");
    testsupport::enterRoom(host, room);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(testsupport::sendInRoom(host, text("line " + std::to_string(i))));
    for (int node : {0, 1}) {
        MessagingMember visitor = signInOn(node, "visitor");
        bool looked = false;
        visitor.client->conversationWithId(room, [&](auto conversation, auto) {
            visitor.conversation = conversation;
            looked = true;
        });
        ASSERT_TRUE(waitFor([&] { return looked; })) << node;
        ASSERT_TRUE(visitor.conversation) << node;
        std::optional<std::vector<std::shared_ptr<MessagingMessage>>> history;
        visitor.conversation->queryMessagesWithLimit(10, [&](auto messages, auto error) {
            EXPECT_FALSE(error) << node;
            history = messages;
        });
        ASSERT_TRUE(waitFor([&] { return history.has_value(); })) << node;
        ASSERT_EQ(history->size(), 3u) << node;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ((*history)[i]->text, "line " + std::to_string(i)) << node;
            EXPECT_EQ((*history)[i]->clientId, host.id) << node;
        }
    }
}

TEST_F(MessagingClusterTest, AKickReachesAMemberOnTheOtherNode) {
    const std::string room = fresh("room");
    cluster->node(0).createRoom(room);
    MessagingMember host = signInOn(0, "host"), visitor = signInOn(1, "visitor");
    testsupport::enterRoom(host, room);
    testsupport::enterRoom(visitor, room);
    // The admin acts through the node the host is on; the visitor is on the other.
    cluster->node(0).kick(room, visitor.id);
    ASSERT_TRUE(waitFor([&] { return visitor.delegate->saw("kicked:" + room); }));
    ASSERT_TRUE(waitFor([&] { return host.delegate->saw("removed:" + room + ":" + visitor.id); }));
    EXPECT_FALSE(testsupport::sendInRoom(visitor, text("still here?")));
}

// The node that held the room dies without a word. A member on the other node notices when
// a message of theirs is refused, another while idle; both are back in the room, which the
// surviving node now holds, and the first node's member rejoins once that node is back.
TEST_F(MessagingClusterTest, MembersOnTheSurvivingNodeRejoinARoomWhoseNodeDied) {
    const std::string room = fresh("room");
    cluster->node(0).createRoom(room);
    MessagingMember host = signInOn(0, "host");
    MessagingMember talker = signInOn(1, "talker");
    MessagingMember idler = signInOn(1, "idler", std::chrono::seconds(1));
    for (auto* member : {&host, &talker, &idler}) testsupport::enterRoom(*member, room);
    expectHeard(host, {&talker, &idler}, "before");

    cluster->node(0).crash();
    const std::string unavailable = "unavailable:" + room;
    ASSERT_TRUE(waitFor([&] { return idler.delegate->saw(unavailable); }));
    EXPECT_FALSE(testsupport::sendInRoom(talker, text("anyone?")));
    ASSERT_TRUE(waitFor([&] { return talker.delegate->saw(unavailable); }));
    ASSERT_TRUE(waitFor([&] { return talker.delegate->saw("resumed") && idler.delegate->saw("resumed"); }));
    expectBackOnlyOnceAfterLoss(talker, room);
    expectBackOnlyOnceAfterLoss(idler, room);
    expectHeard(talker, {&idler}, "still here");

    cluster->node(0).restart();
    ASSERT_TRUE(waitFor([&] { return host.delegate->saw("resumed"); }));
    EXPECT_EQ(host.delegate->events.front(), "paused");
    EXPECT_EQ(host.delegate->count("resumed"), 1u);
    expectHeard(talker, {&host, &idler}, "welcome back");
    expectHeard(host, {&talker, &idler}, "thanks");
}

// Stopped by its operator, the node's rooms tell their occupants so (when the node's routing
// still carries it), and those on the other node join the room again there; a room that let
// them go is never forgotten, so their idle checks find it too.
TEST_F(MessagingClusterTest, MembersOnTheOtherNodeRejoinWhenTheRoomsNodeShutsDown) {
    const std::string room = fresh("room");
    cluster->node(0).createRoom(room);
    MessagingMember host = signInOn(0, "host");
    MessagingMember visitor = signInOn(1, "visitor", std::chrono::seconds(1));
    MessagingMember other = signInOn(1, "other", std::chrono::seconds(1));
    for (auto* member : {&host, &visitor, &other}) testsupport::enterRoom(*member, room);

    cluster->node(0).shutDown();
    ASSERT_TRUE(waitFor([&] { return visitor.delegate->saw("resumed") && other.delegate->saw("resumed"); }))
        << testing::PrintToString(visitor.delegate->events) << testing::PrintToString(other.delegate->events);
    expectBackOnlyOnceAfterLoss(visitor, room);
    expectBackOnlyOnceAfterLoss(other, room);
    expectHeard(visitor, {&other}, "on the remaining node");

    cluster->node(0).restart();
    ASSERT_TRUE(waitFor([&] { return host.delegate->saw("resumed"); }));
    expectHeard(host, {&visitor, &other}, "back");
}

}  // namespace
