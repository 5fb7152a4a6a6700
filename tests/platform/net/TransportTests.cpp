/*
 * Drives the two HTTP clients, SimpleClient and RequestClient, against a platform on loopback and
 * holds both to the same rules on cookies, URL schemes, redirects and certificates. A test
 * registers canned replies with the platform, sends calls through simpleGet or jsonGet, and then
 * reads back the requests the platform recorded. What went over the wire is therefore checked as
 * well as what the caller got.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <optional>

#include "dispatch/MainQueue.h"
#include "foundation/CookieStorage.h"
#include "net/RequestClient.h"
#include "net/SimpleClient.h"
#include "platform/LoopbackHosts.h"
#include "support/CertificateAuthority.h"
#include "support/FixtureServer.h"
#include "support/IoWait.h"
#include "support/LoopbackPlatform.h"
#include "support/ScopedNetworkSettings.h"
#include "support/SimpleGet.h"
#include "support/TemporaryHome.h"

using namespace net;

namespace {

struct TransportTest : testing::Test {
    // Members are built from top to bottom and destroyed in reverse, so the temporary home is in
    // place before the platform and the client start and outlives them both.
    testsupport::TemporaryHome home;
    testsupport::LoopbackPlatform platform{loopback::hosts()};
    SimpleClient client;

    SimpleReply simpleGet(const std::string& url, HeaderMap headers = {}) {
        return testsupport::simpleGet(client, url, std::move(headers));
    }

    // Makes a blocking call out of the callback interface: the callback copies its reply into a
    // local, and waitFor returns once it is there. If the wait ends without a reply, the
    // expectation fails and a default JsonResponse comes back, so the caller's own checks still
    // run.
    JsonResponse jsonGet(const std::string& url, HeaderMap headers = {}) {
        std::optional<JsonResponse> reply;
        auto session = RequestClient::create();
        session->requestJson(HttpMethod::GET, url, std::nullopt, headers, {200, 400},
                             [&](const JsonResponse& r) { reply = r; });
        EXPECT_TRUE(testsupport::waitFor([&] { return reply.has_value(); }));
        return reply.value_or(JsonResponse{});
    }
};

}  // namespace

TEST_F(TransportTest, SetCookieRepliesReachTheJarAndGoOutNextTime) {
    const std::string mobile = loopback::mobileRoot;
    // The two cookies differ in path: one is valid for the whole host, the other only below /club,
    // so a request for /club/apiv1/me must carry both.
    platform.reply(loopback::mobileHost, "GET", "/login", 200, "{}",
                   {{"Set-Cookie", "access_token=abc; Path=/; Max-Age=3600"}, {"Set-Cookie", "lang=zh; Path=/club"}});
    platform.reply(loopback::mobileHost, "GET", "/club/apiv1/me", 200, "{}");

    jsonGet(mobile + "/login");
    auto url = foundation::Url::parse(mobile + "/club/apiv1/me");
    ASSERT_TRUE(url);
    // The cookie with the longer path goes first, so lang (/club) precedes access_token (/)
    // although the login reply set them the other way round.
    EXPECT_EQ(foundation::CookieStorage::shared().cookieHeaderForUrl(*url), "lang=zh; access_token=abc");

    // Both clients read the same jar.
    simpleGet(mobile + "/club/apiv1/me");
    jsonGet(mobile + "/club/apiv1/me");
    auto requests = platform.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Request 0 is the login itself, sent before a cookie was stored; requests 1 and 2 come from
    // the two clients and must carry the same pair.
    EXPECT_FALSE(requests[0].header("Cookie"));
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(requests[i].cookies, (std::map<std::string, std::string>{{"access_token", "abc"}, {"lang", "zh"}}));
    }

    // A caller's own Cookie header is what goes out.
    jsonGet(mobile + "/club/apiv1/me", {{"Cookie", "access_token=mine"}});
    // The jar still holds abc for this URL, yet exactly one Cookie header goes out: the caller's
    // value replaces the jar's and is not merged with it.
    EXPECT_EQ(platform.requests().back().headerValues("Cookie"), std::vector<std::string>{"access_token=mine"});
}

TEST_F(TransportTest, OnlyHttpAndHttpsAreSpoken) {
    for (const std::string url :
         {"ftp://api.qvsite.example/x", "file:///etc/passwd", "gopher://127.0.0.1/x", "dict://127.0.0.1:11211/stat"}) {
        SCOPED_TRACE(url);
        auto simple = simpleGet(url);
        // The assertion ends the test here if there is no error, since the next line dereferences
        // it.
        ASSERT_TRUE(simple.error);
        EXPECT_EQ(simple.error->kind, ErrorKind::refusedProtocol);
        auto json = jsonGet(url);
        ASSERT_TRUE(json.error);
        EXPECT_EQ(json.error->kind, ErrorKind::refusedProtocol);
    }
}

TEST_F(TransportTest, RedirectsAreFollowedOnlyToHttp) {
    const std::string web = std::string("https://") + loopback::webHost;
    // This Location is relative, so a client has to resolve it against the URL it has just asked
    // for.
    platform.reply(loopback::webHost, "GET", "/old", 302, "{}", {{"Location", "/new"}});
    platform.reply(loopback::webHost, "GET", "/new", 200, R"({"here":1})");
    platform.reply(loopback::webHost, "GET", "/away", 302, R"({"away":1})", {{"Location", "file:///etc/passwd"}});
    platform.reply(loopback::webHost, "GET", "/loop", 302, R"({"loop":1})", {{"Location", "/loop"}});

    auto followed = simpleGet(web + "/old");
    EXPECT_TRUE(followed.success);
    EXPECT_EQ(followed.text, R"({"here":1})");
    // SimpleClient reports a redirect to a file URL as an error and does not pass the 302 off as
    // the answer, unlike the request classes below.
    auto refused = simpleGet(web + "/away");
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->kind, ErrorKind::refusedProtocol);

    // The request classes follow too; a hop they cannot follow leaves the 3xx reply as the answer.
    auto json = jsonGet(web + "/old");
    EXPECT_EQ(json.statusCode(), 200);
    // The reply names the URL that finally answered, not the one the caller passed in.
    EXPECT_EQ(json.request.url, web + "/new");
    struct Case {
        std::string path;
        std::string body;
    };
    for (const Case& c : {Case{"/away", R"({"away":1})"}, Case{"/loop", R"({"loop":1})"}}) {
        SCOPED_TRACE(c.path);
        // The platform counts requests over the whole test, so the calls of this round are the
        // difference. For /loop that may be 1 + 10 = 11 at most.
        size_t before = platform.requestCount();
        auto kept = jsonGet(web + c.path);
        EXPECT_EQ(kept.statusCode(), 302);
        EXPECT_FALSE(kept.error);
        EXPECT_EQ(kept.data, c.body);
        // The first call and at most ten hops.
        EXPECT_LE(platform.requestCount() - before, 11u);
    }
}

TEST_F(TransportTest, CredentialsStayWithTheirOriginAcrossRedirects) {
    const std::string web = std::string("https://") + loopback::webHost;
    const std::string api = std::string("https://") + loopback::apiHost;
    // The chain runs from /here to /same on the web host and then to /there on the API host. The
    // first hop keeps the origin and the second changes it, which is where the credentials must be
    // dropped.
    platform.reply(loopback::webHost, "GET", "/here", 307, "{}", {{"Location", "/same"}});
    platform.reply(loopback::webHost, "GET", "/same", 302, "{}", {{"Location", api + "/there"}});
    platform.reply(loopback::apiHost, "GET", "/there", 200, R"({"ok":1})");

    auto reply = jsonGet(web + "/here", {{"Cookie", "access_token=secret"}, {"Authorization", "Bearer secret"}});
    ASSERT_TRUE(reply.value) << (reply.error ? reply.error->description : "");
    auto requests = platform.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(requests[i].header("Cookie"), "access_token=secret");
        EXPECT_EQ(requests[i].header("Authorization"), "Bearer secret");
    }
    EXPECT_EQ(requests[2].host, loopback::apiHost);
    // Both headers were set by the caller, so this shows that even explicit headers do not follow
    // a redirect to another host.
    EXPECT_FALSE(requests[2].header("Cookie"));
    EXPECT_FALSE(requests[2].header("Authorization"));
}

TEST_F(TransportTest, CertificatesAreAlwaysChecked) {
    // A server whose certificate comes from an authority nobody trusts.
    testsupport::CertificateAuthority stranger("Stranger CA");
    // The certificate names the requested host, so the name check passes and the unknown issuer is
    // the one reason left to refuse it.
    auto identity = stranger.issue({"untrusted.qvsite.example"}, {"127.0.0.1"});
    testsupport::FixtureServer server(identity, [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    // Connections for this name and port 443 go to the fixture server's own port, so the URL can
    // look like a public one. The object must live until the last request of the loop.
    testsupport::ScopedConnectTo untrusted("untrusted.qvsite.example", 443, "127.0.0.1", server.port());
    // The fake platform's own certificate does not name this host.
    testsupport::ScopedConnectTo unnamed("unnamed.qvsite.example", 443, "127.0.0.1", platform.httpsPort());

    for (const std::string url : {"https://untrusted.qvsite.example/x", "https://unnamed.qvsite.example/x"}) {
        SCOPED_TRACE(url);
        auto simple = simpleGet(url);
        ASSERT_TRUE(simple.error);
        EXPECT_EQ(simple.error->kind, ErrorKind::tlsFailure);
        auto json = jsonGet(url);
        ASSERT_TRUE(json.error);
        EXPECT_EQ(json.error->kind, ErrorKind::tlsFailure);
    }
    // The TLS failure comes before any HTTP is sent, so the platform has no request on record for
    // the host its certificate does not name.
    EXPECT_EQ(platform.requestCount(), 0u);
}
