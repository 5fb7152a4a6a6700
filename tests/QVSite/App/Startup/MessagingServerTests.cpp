#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "QVSite/App/AppDelegate.h"
#include "QVSite/App/Hosts.h"
#include "QVSite/Live/LiveMessageAttributes.h"
#include "QVSite/Live/LiveUser.h"
#include "QVSite/Networking/GetLiveEndInfo.h"
#include "cloud/MessagingClient.h"
#include "cloud/MessagingConversation.h"
#include "cloud/MessagingMessage.h"
#include "net/NetworkSettings.h"
#include "net/TrustBundleFile.h"
#include "support/IoWait.h"
#include "support/MessagingMembers.h"
#include "support/ScopedNetworkSettings.h"
#include "support/TemporaryHome.h"
#include "support/app/DemoSite.h"

namespace QVSite {
namespace {

using testsupport::waitFor;

const std::string kApplicationId = "app" + std::string(45, '0');
const std::string kClientKey = "key" + std::string(45, '1');

struct MessagingServerTest : testing::Test {
    void SetUp() override { cloud::MessagingClient::reset(); }
    void TearDown() override {
        net::NetworkSettings::shared().removeConnectTo(Hosts::messagingHost, AppDelegate::messagingPort);
        cloud::MessagingClient::reset();
    }
    // A demo member, signed in with the app's settings; the demo made the account.
    static testsupport::MessagingMember signedIn(const std::string& memberId) {
        testsupport::MessagingMember member;
        member.id = memberId;
        member.client = cloud::MessagingClient::create(memberId, "Mobile");
        EXPECT_TRUE(testsupport::openClient(member.client)) << memberId;
        return member;
    }

    testsupport::TemporaryHome home;
};

TEST_F(MessagingServerTest, TheBuildsDomainIsReachedWhereAConnectToEntrySendsIt) {
    auto server = AppDelegate::configuredMessagingServer(net::NetworkSettings::shared());
    EXPECT_EQ(server.domain, Hosts::messagingHost);
    EXPECT_EQ(server.conferenceDomain, std::string("conference.") + Hosts::messagingHost);
    // Without an entry the service's own records say where it is.
    EXPECT_EQ(server.address, "");
    EXPECT_EQ(server.port, 0);

    testsupport::ScopedConnectTo service(Hosts::messagingHost, AppDelegate::messagingPort, "127.0.0.1", 15222);
    // An entry for another port of the domain is not the messaging service's.
    testsupport::ScopedConnectTo web(Hosts::messagingHost, 443, "127.0.0.2", 8443);
    server = AppDelegate::configuredMessagingServer(net::NetworkSettings::shared());
    EXPECT_EQ(server.address, "127.0.0.1");
    EXPECT_EQ(server.port, 15222);
}

// What scripts/run gives the app: the demo platform's chat under the app's messaging
// domain, reached and checked with nothing but the app's own settings.
TEST_F(MessagingServerTest, TheDemoPlatformsChatTakesTheAppsSignInToItsRooms) {
    {
        testsupport::DemoSite withoutKeys({});
        EXPECT_EQ(withoutKeys.chat(), nullptr);
        EXPECT_FALSE(net::NetworkSettings::shared().connectTo(Hosts::messagingHost, AppDelegate::messagingPort));
    }
    cloud::MessagingClient::setApplicationId(kApplicationId, kClientKey);
    testsupport::DemoSite site({});
    ASSERT_NE(site.chat(), nullptr);
    cloud::MessagingClient::setServer(AppDelegate::configuredMessagingServer(net::NetworkSettings::shared()));
    EXPECT_EQ(cloud::MessagingClient::server().port, site.chat()->port());
    // The platform's authority among the system's, as the app's HTTP clients trust them.
    EXPECT_EQ(cloud::MessagingClient::server().caFile, net::TrustBundleFile::current());
    EXPECT_FALSE(cloud::MessagingClient::server().caFile.empty());

    auto member = signedIn("20001");
    for (const std::string room : {"demo_room_1", "demo_room_2"}) {
        SCOPED_TRACE(room);
        testsupport::enterRoom(member, room);
    }
    std::optional<bool> closed;
    member.client->close([&](bool ok, auto) { closed = ok; });
    ASSERT_TRUE(waitFor([&] { return closed.has_value(); }));
}

// The end screen's comment count: the demo platform counts the chat texts that a room
// passed on, not its members' comings, goings and likes.
TEST_F(MessagingServerTest, TheDemoPlatformCountsTheChatTextsItsRoomsPassedOn) {
    cloud::MessagingClient::setApplicationId(kApplicationId, kClientKey);
    testsupport::DemoSite site({});
    ASSERT_NE(site.chat(), nullptr);
    cloud::MessagingClient::setServer(AppDelegate::configuredMessagingServer(net::NetworkSettings::shared()));
    auto member = signedIn("20002");
    ASSERT_NO_FATAL_FAILURE(testsupport::enterRoom(member, "demo_room_2"));
    auto visitor = LiveUser::create("20002", "小林");
    for (auto message :
         {LiveMessageAttributes::chatText("主播你好", *visitor), LiveMessageAttributes::audienceCome(*visitor),
          cloud::MessagingMessage::messageWithText("",
                                                   LiveMessageAttributes::visitor(LiveMessageCode::praise, *visitor)),
          LiveMessageAttributes::audienceLeave(*visitor), LiveMessageAttributes::chatText("再见", *visitor)}) {
        ASSERT_TRUE(testsupport::sendInRoom(member, message));
    }
    // The server logs what it passes on in order: once the last text is counted, so is all before it.
    ASSERT_TRUE(waitFor([&] {
        return site.chat()->roomMessages("demo_room_2", Live_Message_Type_KEY,
                                         LiveMessageAttributes::code(LiveMessageCode::text)) == 2;
    }));

    std::optional<foundation::Json> info;
    GetLiveEndInfo::create(
        testsupport::DemoSite::siteId, "demo_run_1", [&](const foundation::Json& reply) { info = reply; },
        [&](const std::string& error) { ADD_FAILURE() << error; })
        ->send();
    ASSERT_TRUE(waitFor([&] { return info.has_value(); }));
    EXPECT_EQ((*info)["messageCount"].integer(), 2);
}

}  // namespace
}  // namespace QVSite
