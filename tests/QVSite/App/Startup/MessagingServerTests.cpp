#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "QVSite/App/AppDelegate.h"
#include "QVSite/App/Hosts.h"
#include "cloud/MessagingClient.h"
#include "cloud/MessagingConversation.h"
#include "net/NetworkSettings.h"
#include "net/TrustBundleFile.h"
#include "support/IoWait.h"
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

    auto member = cloud::MessagingClient::create("20001", "Mobile");
    std::optional<bool> opened;
    member->openWithForce([&](bool ok, auto) { opened = ok; });
    ASSERT_TRUE(waitFor([&] { return opened.has_value(); }));
    ASSERT_TRUE(*opened);
    for (const std::string room : {"demo_room_1", "demo_room_2"}) {
        std::shared_ptr<cloud::MessagingConversation> conversation;
        bool looked = false;
        member->conversationWithId(room, [&](auto found, auto) {
            conversation = found;
            looked = true;
        });
        ASSERT_TRUE(waitFor([&] { return looked; }));
        ASSERT_TRUE(conversation) << room;
        std::optional<bool> joined;
        conversation->join([&](bool ok, auto) { joined = ok; });
        ASSERT_TRUE(waitFor([&] { return joined.has_value(); }));
        EXPECT_TRUE(*joined) << room;
    }
    std::optional<bool> closed;
    member->close([&](bool ok, auto) { closed = ok; });
    ASSERT_TRUE(waitFor([&] { return closed.has_value(); }));
}

}  // namespace
}  // namespace QVSite
