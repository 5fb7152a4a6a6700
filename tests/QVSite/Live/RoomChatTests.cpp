#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QVSite/Live/LiveMessageAttributes.h"
#include "QVSite/Live/LiveRoom.h"
#include "QVSite/Live/LiveUser.h"
#include "QVSite/Live/RoomChat.h"
#include "cloud/MessagingClient.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "support/IoWait.h"
#include "support/ProsodyServer.h"
#include "support/TemporaryHome.h"

namespace QVSite {
namespace {

using testsupport::waitFor;

constexpr char kRoom[] = "qv_room_chat";
constexpr char kMember[] = "1001";

// What the room's chat told its panel.
struct PanelRecord : RoomChatDelegate {
    std::vector<std::string> notices;
    int joined = 0;
    int found = 0;
    void roomChatNotice(RoomChat&, const std::string& text) override { notices.push_back(text); }
    void roomChatJoined(RoomChat&, bool) override { ++joined; }
    void roomChatFound(RoomChat&) override { ++found; }
    void roomChatMessage(RoomChat&, const cloud::MessagingMessage&) override {}
    void roomChatMembersRemoved(RoomChat&, const std::vector<std::string>&) override {}
    void roomChatOffline(RoomChat&) override {}
};

struct RoomChatTest : testing::Test {
    void SetUp() override {
        cloud::MessagingClient::setApplicationId("app" + std::string(40, '0'), "key" + std::string(40, '1'));
        cloud::MessagingClient::setServer(prosody.messagingServer());
        prosody.createAccount(kMember, cloud::MessagingClient::accountPassword(kMember));
        prosody.createRoom(kRoom);
    }
    void TearDown() override { cloud::MessagingClient::reset(); }

    // Runs what the main queue holds by now.
    static void drainMainQueue() {
        bool reached = false;
        dispatch::async([&] { reached = true; });
        ASSERT_TRUE(waitFor([&] { return reached; }));
    }

    testsupport::TemporaryHome home;
    testsupport::ProsodyServer prosody;
    foundation::Console::Capture console;
    std::shared_ptr<LiveUser> host = LiveUser::create(kMember, "Host");
    std::shared_ptr<LiveRoom> room =
        LiveRoom::create(kRoom, host, "s1", "rtmp://pull", "live-7", 1, "rtmp://127.0.0.1:1/live/x", std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt);
};

// Left once the sign-in is through and the lookup is on its way: whatever the lookup answers
// (the room, or a failure as the sign-out cuts it short), nothing follows it, in either mode.
TEST_F(RoomChatTest, LeavingDuringTheLookupStartsNothingAfterwards) {
    int sessions = 0;
    for (auto mode : {RoomChat::Mode::join, RoomChat::Mode::read}) {
        SCOPED_TRACE(mode == RoomChat::Mode::join ? "join" : "read");
        auto panel = std::make_shared<PanelRecord>();
        auto chat = RoomChat::create(room, kMember);
        chat->setDelegate(panel);
        chat->open(mode);
        // The main queue stops right after the block that answers the sign-in and asks for the room.
        ASSERT_TRUE(waitFor([&] { return chat->isSignedIn(); }));
        chat->leave(LiveMessageAttributes::hostLeaveMessage(*host), nullptr, nullptr);
        // The sign-in ends; the lookup's answer was handed to the main queue before it did.
        ++sessions;
        ASSERT_TRUE(waitFor([&] { return prosody.endedSessions(kMember) == sessions; }));
        drainMainQueue();
        EXPECT_FALSE(chat->conversation());
        EXPECT_TRUE(panel->notices.empty());
        EXPECT_EQ(panel->joined, 0);
        EXPECT_EQ(panel->found, 0);
        EXPECT_FALSE(console.contains("加入对话"));
    }
}

}  // namespace
}  // namespace QVSite
