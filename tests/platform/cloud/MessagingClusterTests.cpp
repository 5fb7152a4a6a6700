/*
 * Checks that chat works when the members of a room are signed in on different nodes of one
 * cluster. Each test creates a room on a chosen node, signs members in through the client library,
 * lets them enter, and then waits for the delegate callbacks or query results that the other node
 * has to produce. The cluster is shared by the whole suite, so tests keep apart by using fresh
 * room and member names, while the client library is configured before and reset after each test.
 */
#include <gtest/gtest.h>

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
    // One cluster serves all the tests, so rooms and members left by one test are still there for
    // the next.
    static void SetUpTestSuite() { cluster = new testsupport::EjabberdCluster(); }
    static void TearDownTestSuite() {
        delete cluster;
        cluster = nullptr;
    }

    // Set again for each test, because TearDown resets the client after each one.
    void SetUp() override {
        MessagingClient::setApplicationId("app" + std::string(40, '0'), "key" + std::string(40, '1'));
    }
    void TearDown() override { MessagingClient::reset(); }

    // The counter runs on through the suite and is not reset, so no number comes twice: the first
    // calls may give "room1", "alice2" and "bob3".
    static std::string fresh(const std::string& stem) { return stem + std::to_string(++counter); }

    // A member signed in on the given node.
    static MessagingMember signInOn(int node, const std::string& stem) {
        // The server is set on the class, not on one client, so it has to be set just before each
        // sign-in. The tests rely on members signed in earlier staying on their own node.
        MessagingClient::setServer(cluster->node(node).messagingServer());
        return testsupport::signInMember(cluster->node(node), fresh(stem));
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
    // A successful send says nothing about delivery on the other node, so the arrival is waited
    // for separately.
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
        // A separate flag ends the wait even when the lookup hands back no conversation; that
        // failure then shows in the next assertion and not as a time-out.
        bool looked = false;
        visitor.client->conversationWithId(room, [&](auto conversation, auto) {
            visitor.conversation = conversation;
            looked = true;
        });
        ASSERT_TRUE(waitFor([&] { return looked; })) << node;
        ASSERT_TRUE(visitor.conversation) << node;
        // The optional tells "no answer yet" from an answer with an empty history.
        std::optional<std::vector<std::shared_ptr<MessagingMessage>>> history;
        visitor.conversation->queryMessagesWithLimit(10, [&](auto messages, auto error) {
            EXPECT_FALSE(error) << node;
            history = messages;
        });
        ASSERT_TRUE(waitFor([&] { return history.has_value(); })) << node;
        // The limit of 10 is above the three lines sent, so a size of 3 rules out both lost and
        // repeated messages. The loop below also requires the oldest first.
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
    // Sent only after both sides have reported the kick, so the refusal cannot depend on how fast
    // the kick travelled.
    EXPECT_FALSE(testsupport::sendInRoom(visitor, text("still here?")));
}

}  // namespace
