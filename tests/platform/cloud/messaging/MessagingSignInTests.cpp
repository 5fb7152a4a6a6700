#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "cloud/MessagingClient.h"
#include "support/EjabberdServer.h"
#include "support/IoWait.h"
#include "support/LoopbackAcceptor.h"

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

// A service that says "proceed" to the client's STARTTLS and then nothing more (a peer gone
// quiet, or a link lost, half-way through the handshake): the handshake holds the client's thread.
// Letting the client go, as a chat screen does when it closes on the main thread, must not wait
// for that service, and the sign-in's own time-out must still end the attempt.
TEST(MessagingSignInTest, AHandshakeWithAQuietServiceHoldsNeitherTheOwnerNorTheSignIn) {
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "let go" : "timed out");
        // The time-out must come due inside the handshake: an attempt that a busy machine did not
        // bring to the handshake before its time-out tells nothing, and the next has twice as long.
        bool reached = false;
        for (auto timeout = std::chrono::milliseconds(1000); !reached && timeout <= std::chrono::seconds(64);
             timeout *= 2) {
            std::atomic<bool> handshaking{false};
            // Made before the service, so that the service goes first and ends a handshake still waiting.
            auto client = MessagingClient::create("alice", "Mobile");
            auto service = std::make_unique<testsupport::LoopbackAcceptor>("quiet TLS", [&](int client) {
                std::string heard;
                bool greeted = false, proceeded = false;
                char buffer[4096];
                for (ssize_t got; (got = ::recv(client, buffer, sizeof buffer, 0)) > 0;) {
                    // What follows the "proceed" is the client's hello: the client waits in the handshake.
                    if (proceeded) handshaking = true;
                    heard.append(buffer, static_cast<size_t>(got));
                    std::string reply;
                    if (!greeted && heard.find("<stream:stream") != std::string::npos) {
                        greeted = true;
                        reply =
                            "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                            "xmlns:stream='http://etherx.jabber.org/streams' id='q1' from='localhost' "
                            "version='1.0'><stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'>"
                            "<required/></starttls></stream:features>";
                    } else if (!proceeded && heard.find("<starttls") != std::string::npos) {
                        proceeded = true;
                        reply = "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
                    }
                    if (!reply.empty()) ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
                }
                // Holds the connection open, saying nothing, until the client or the acceptor ends it.
            });
            MessagingClient::setApplicationId("app" + std::string(40, '0'), "key" + std::string(40, '1'));
            cloud::MessagingServer quiet;
            quiet.domain = "localhost";
            quiet.conferenceDomain = "conference.localhost";
            quiet.address = "127.0.0.1";
            quiet.port = service->port();
            quiet.signInTimeout = letGo ? std::chrono::minutes(10) : timeout;
            MessagingClient::setServer(quiet);

            // Shared with the callback, which a released client may still send to the main queue.
            auto failed = std::make_shared<std::optional<std::string>>();
            client->openWithForce([failed](bool, auto error) { *failed = error ? error->description : "no error"; });
            ASSERT_TRUE(waitFor([&] { return handshaking.load() || failed->has_value(); }));
            reached = handshaking.load();
            if (reached && letGo) {
                auto released = std::async(std::launch::async, [&client] { client.reset(); });
                EXPECT_EQ(released.wait_for(std::chrono::duration<double>(testsupport::ioTimeoutSeconds)),
                          std::future_status::ready)
                    << "letting the client go waits on a handshake the service never finishes";
                service.reset();  // ends the quiet connection, and with it a handshake still waiting
            } else if (reached) {
                ASSERT_TRUE(waitFor([&] { return failed->has_value(); })) << "the sign-in outlives its time-out";
                EXPECT_NE((*failed)->find("in time"), std::string::npos) << **failed;
            }
            service.reset();
            client.reset();
            MessagingClient::reset();
        }
        EXPECT_TRUE(reached) << "no attempt reached the handshake";
    }
}

}  // namespace
