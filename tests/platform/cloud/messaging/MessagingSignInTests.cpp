#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "cloud/MessagingClient.h"
#include "support/EjabberdServer.h"
#include "support/IoWait.h"

namespace {

using cloud::MessagingClient;
using testsupport::waitFor;

bool open(testsupport::ChatServer& server, const std::string& memberId, const std::string& password) {
    server.createAccount(memberId, password);
    auto client = MessagingClient::create(memberId, "Mobile");
    std::optional<bool> opened;
    client->openWithForce([&](bool succeeded, auto) { opened = succeeded; });
    EXPECT_TRUE(waitFor([&] { return opened.has_value(); }));
    return opened.value_or(false);
}

// A server whose passwords are kept in clear offers every mechanism it knows: SCRAM
// with each hash, PLAIN and DIGEST-MD5. The client takes the strongest SCRAM, and a
// wrong password costs one refused log-in, not one per mechanism.
TEST(MessagingSignInTest, TakesTheStrongestScramAndStopsAtTheFirstRefusal) {
    testsupport::EjabberdServer server("localhost", nullptr, {.passwordsInClear = true});
    MessagingClient::setApplicationId("app" + std::string(40, '0'), "key" + std::string(40, '1'));
    MessagingClient::setServer(server.messagingServer());

    EXPECT_TRUE(open(server, "alice", MessagingClient::accountPassword("alice")));
    EXPECT_TRUE(waitFor([&] { return server.acceptedSignIns("alice", "SCRAM-SHA-512") == 1; }));

    EXPECT_FALSE(open(server, "mallory", "guessed"));
    // Once the log shows a later sign-in, it shows every refusal before it.
    EXPECT_TRUE(open(server, "marker", MessagingClient::accountPassword("marker")));
    EXPECT_TRUE(waitFor([&] { return server.acceptedSignIns("marker") == 1; }));
    EXPECT_EQ(server.refusedSignIns(), 1);
    MessagingClient::reset();
}

}  // namespace
