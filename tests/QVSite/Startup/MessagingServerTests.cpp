/*
 * Checks how the messaging server's settings are put together: the domain is the build's host,
 * while address and port come from a connect-to entry for that host and the messaging port. Both
 * the client and the network settings are shared by the process, so the fixture resets them around
 * the test.
 */
#include <gtest/gtest.h>

#include <string>

#include "QVSite/AppDelegate.h"
#include "QVSite/Hosts.h"
#include "cloud/MessagingClient.h"
#include "net/NetworkSettings.h"
#include "support/TemporaryHome.h"

namespace QVSite {
namespace {

struct MessagingServerTest : testing::Test {
    void SetUp() override { cloud::MessagingClient::reset(); }
    void TearDown() override {
        // Removes the entry set in the test, which would otherwise redirect later tests.
        net::NetworkSettings::shared().removeConnectTo(Hosts::messagingHost, AppDelegate::messagingPort);
        cloud::MessagingClient::reset();
    }
    testsupport::TemporaryHome home;
};

TEST_F(MessagingServerTest, TheBuildsDomainIsReachedWhereAConnectToEntrySendsIt) {
    auto server = AppDelegate::configuredMessagingServer();
    EXPECT_EQ(server.domain, Hosts::messagingHost);
    EXPECT_EQ(server.conferenceDomain, std::string("conference.") + Hosts::messagingHost);
    // Without an entry the service's own records say where it is.
    EXPECT_EQ(server.address, "");
    EXPECT_EQ(server.port, 0);

    net::NetworkSettings::shared().setConnectTo(Hosts::messagingHost, AppDelegate::messagingPort, "127.0.0.1", 15222);
    // An entry for another port of the domain is not the messaging service's.
    net::NetworkSettings::shared().setConnectTo(Hosts::messagingHost, 443, "127.0.0.2", 8443);
    // Asked again because the first answer was a copy made before the entries existed.
    server = AppDelegate::configuredMessagingServer();
    EXPECT_EQ(server.address, "127.0.0.1");
    EXPECT_EQ(server.port, 15222);
    net::NetworkSettings::shared().removeConnectTo(Hosts::messagingHost, 443);
}

}  // namespace
}  // namespace QVSite
