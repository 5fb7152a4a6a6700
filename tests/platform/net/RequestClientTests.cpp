/*
 * Runs RequestClient against a loopback platform and compares what the hosts received with what
 * the caller was told. A test registers a reply, a stall or a dropped connection for a host,
 * method and path, makes its call, then inspects the JsonResponse and the recorded requests. Most
 * tests go through the fixture's call helper, which blocks until the reply is in and checks that
 * it came on the main thread. The cancel and refusal tests hold the client themselves, because
 * they have to act or look between the call and its reply.
 */
#include <gtest/gtest.h>

#include <optional>

#include "dispatch/MainQueue.h"
#include "net/RequestClient.h"
#include "platform/LoopbackHosts.h"
#include "support/IoWait.h"
#include "support/LoopbackPlatform.h"
#include "support/TemporaryHome.h"

using namespace net;

namespace {

// Members are destroyed in reverse order, so the temporary home outlives the platform built after
// it.
struct RequestClientTest : testing::Test {
    testsupport::TemporaryHome home;
    testsupport::LoopbackPlatform platform{loopback::hosts()};
    const std::string api = std::string("https://") + loopback::apiHost;

    // Sends one call and waits for its reply on the main queue.
    JsonResponse call(HttpMethod method, const std::string& url, std::optional<Parameters> parameters = std::nullopt,
                      HeaderMap headers = {}, RequestClient::StatusRange range = {200, 400},
                      RequestClient::Configuration configuration = {}) {
        // Each call gets a client of its own, which this local keeps until the wait below is over.
        auto client = RequestClient::create(configuration);
        std::optional<JsonResponse> reply;
        bool onMain = false;
        client->requestJson(method, url, parameters, headers, range, [&](const JsonResponse& r) {
            onMain = dispatch::MainQueue::shared().isMainThread();
            reply = r;
        });
        // No lock guards reply and onMain, because the handler is expected on the main thread, the
        // same one that waits here.
        EXPECT_TRUE(testsupport::waitFor([&] { return reply.has_value(); }));
        EXPECT_TRUE(onMain);
        // If the wait ran out, an empty response is returned, so the test fails on its own checks
        // and never reads an empty optional.
        return reply.value_or(JsonResponse{});
    }
};

}  // namespace

TEST_F(RequestClientTest, GetParametersTravelSortedAndEscapedInTheQuery) {
    platform.reply(loopback::apiHost, "GET", "/list", 200, R"({"ok":true})");
    // The names are given out of alphabetical order, so an unsorted query would not match the
    // expected limit, offset, siteId.
    auto reply = call(HttpMethod::GET, api + "/list",
                      Parameters{{"siteId", std::string("a b&c=d/é")}, {"offset", int64_t{0}}, {"limit", int64_t{20}}});
    ASSERT_TRUE(reply.value) << (reply.error ? reply.error->description : "");
    EXPECT_TRUE((*reply.value)["ok"].boolean());
    auto requests = platform.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].scheme, "https");
    // A space becomes %20 and not a plus, the separators & and = become %26 and %3D, and é is
    // escaped as its two UTF-8 bytes, %C3%A9.
    EXPECT_EQ(requests[0].query, "limit=20&offset=0&siteId=a%20b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(requests[0].queryItem("siteId"), "a b&c=d/é");
    EXPECT_TRUE(requests[0].body.empty());
    EXPECT_EQ(reply.request.url, api + "/list?limit=20&offset=0&siteId=a%20b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(reply.statusCode(), 200);
}

TEST_F(RequestClientTest, PostParametersFormTheBodyAndLeaveTheAddressAlone) {
    platform.reply(loopback::apiHost, "POST", "/ack", 200, "{}");
    auto reply = call(HttpMethod::POST, api + "/ack", Parameters{{"status", int64_t{3}}, {"name", std::string("x+y")}});
    ASSERT_TRUE(reply.value);
    auto request = platform.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.query, "");
    // The body is sorted too, since status was given first. The plus must be %2B, because a bare
    // plus in a form body decodes to a space.
    EXPECT_EQ(request.body, "name=x%2By&status=3");
    EXPECT_EQ(request.formField("name"), "x+y");
    // Only the start is compared, which leaves room for a charset after the type. A missing header
    // turns into an empty string and fails.
    EXPECT_EQ(request.header("Content-Type").value_or("").rfind("application/x-www-form-urlencoded", 0), 0u);
}

TEST_F(RequestClientTest, StatusesAndBodiesDecideBetweenValueAndError) {
    // value tells whether parsed JSON is expected, and an empty error means that none may be
    // reported.
    struct Case {
        int status;
        std::string body;
        bool value;
        std::optional<ErrorKind> error;
    };
    // Small replies are parsed where they are delivered, large ones on the way there: both decide alike.
    const std::string large = R"({"list":[")" + std::string(20000, 'x') + R"("]})";
    // The default range {200, 400} includes its upper end: 400 still yields a value, 404 does not.
    // The status is judged before the body, so 404 with valid JSON and 500 with an empty body both
    // give unacceptableStatus. Bare values such as 12 or "text" count as JSON, and cutting the
    // last character of large removes its closing brace.
    const Case cases[] = {
        {200, large, true, {}},
        {200, large.substr(0, large.size() - 1), false, ErrorKind::notJson},
        {404, large, false, ErrorKind::unacceptableStatus},
        {200, R"({"a":1})", true, {}},
        {200, "12", true, {}},
        {200, R"("text")", true, {}},
        {400, R"({"msg":"x"})", true, {}},
        {302, R"({"a":1})", true, {}},
        {200, "", false, ErrorKind::notJson},
        {200, "{broken", false, ErrorKind::notJson},
        {404, R"({"a":1})", false, ErrorKind::unacceptableStatus},
        {500, "", false, ErrorKind::unacceptableStatus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.substr(0, 40));
        // A 3xx reply without a Location cannot be followed, so it is the answer.
        platform.reply(loopback::apiHost, "GET", "/case", c.status, c.body);
        // The platform's count runs on through all rounds, so the test compares differences: one
        // more request means no retry and no followed redirect.
        size_t before = platform.requestCount();
        auto reply = call(HttpMethod::GET, api + "/case");
        EXPECT_EQ(reply.value.has_value(), c.value);
        EXPECT_EQ(reply.error ? std::optional(reply.error->kind) : std::nullopt, c.error);
        EXPECT_EQ(reply.statusCode(), c.status);
        // The raw body is handed over even when the call ends in an error.
        EXPECT_EQ(reply.data, c.body);
        EXPECT_EQ(platform.requestCount(), before + 1);
    }
    // The path still gives the answer of the last case, status 500 with an empty body.
    auto reply = call(HttpMethod::GET, api + "/case");
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->description, NetError::make(ErrorKind::unacceptableStatus, "500").description);
    // The comparison above would also pass if make dropped its detail on both sides, so the status
    // is looked for by itself.
    EXPECT_NE(reply.error->description.find("500"), std::string::npos);
}

TEST_F(RequestClientTest, ParseErrorsCarryTheParsersReason) {
    platform.reply(loopback::apiHost, "GET", "/bad", 200, "{\"a\":");
    auto reply = call(HttpMethod::GET, api + "/bad");
    ASSERT_TRUE(reply.error);
    // Made without a detail, the error gives the bare text. A longer description that starts with
    // it must carry something more.
    std::string prefix = NetError::make(ErrorKind::notJson).description;
    EXPECT_EQ(reply.error->description.rfind(prefix, 0), 0u);
    EXPECT_GT(reply.error->description.size(), prefix.size());
}

TEST_F(RequestClientTest, AReplyWithoutDataForTheIdleTimeFailsAsTimedOut) {
    platform.stall(loopback::apiHost, "GET", "/slow");
    RequestClient::Configuration configuration;
    // The stalled path sends no reply, so this one second is how long the test takes.
    configuration.requestTimeoutSeconds = 1;
    auto reply = call(HttpMethod::GET, api + "/slow", std::nullopt, {}, {200, 400}, configuration);
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->kind, ErrorKind::timedOut);
    EXPECT_FALSE(reply.response);
}

TEST_F(RequestClientTest, ADroppedConnectionIsATransportError) {
    platform.drop(loopback::apiHost, "GET", "/drop");
    auto reply = call(HttpMethod::GET, api + "/drop");
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->kind, ErrorKind::connectionLost);
}

TEST_F(RequestClientTest, HeaderValuesWithLineBreaksNeverGoOut) {
    // CR with LF, LF alone and CR alone are tried separately, since a check for the pair only
    // would let the single ones through.
    for (const std::string value : {"a\r\nX-Injected: 1", "a\nb", "a\rb"}) {
        auto reply = call(HttpMethod::GET, api + "/h", std::nullopt, {{"X-Note", value}});
        ASSERT_TRUE(reply.error);
        EXPECT_EQ(reply.error->kind, ErrorKind::refusedHeader);
    }
    // Covers all three rounds: the refusal comes before any request reaches the host.
    EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(RequestClientTest, CancelEndsCallsInFlight) {
    platform.stall(loopback::apiHost, "GET", "/wait");
    auto client = RequestClient::create();
    std::optional<JsonResponse> reply;
    client->requestJson(HttpMethod::GET, api + "/wait", std::nullopt, {}, {200, 400},
                        [&](const JsonResponse& r) { reply = r; });
    // Cancelling before the host has seen the request would test a call that had not gone out yet.
    ASSERT_TRUE(testsupport::waitFor([&] { return platform.requestCount() == 1; }));
    client->cancelAll();
    // A cancelled call still gets its handler run, with an error, so a caller waiting for an
    // answer is not left hanging.
    ASSERT_TRUE(testsupport::waitFor([&] { return reply.has_value(); }));
    ASSERT_TRUE(reply->error);
    EXPECT_EQ(reply->error->kind, ErrorKind::cancelled);
}

TEST_F(RequestClientTest, ARefusedCallIsAnsweredLaterOnTheMainQueueAndNothingGoesOut) {
    auto client = RequestClient::create();
    std::optional<JsonResponse> reply;
    bool onMain = false;
    client->refuse(HttpMethod::POST, api + "/me", NetError::make(ErrorKind::refusedHeader, "Cookie"),
                   [&](const JsonResponse& r) {
                       onMain = dispatch::MainQueue::shared().isMainThread();
                       reply = r;
                   });
    // A caller can therefore finish setting up its own state after the call and before its handler
    // runs.
    EXPECT_FALSE(reply) << "never before refuse returns";
    ASSERT_TRUE(testsupport::waitFor([&] { return reply.has_value(); }));
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(reply->error);
    EXPECT_EQ(reply->error->kind, ErrorKind::refusedHeader);
    EXPECT_EQ(reply->error->description, NetError::make(ErrorKind::refusedHeader, "Cookie").description);
    // The reply names the method and address of the call although no request was sent, so a
    // handler can tell which call was refused.
    EXPECT_EQ(reply->request.method, HttpMethod::POST);
    EXPECT_EQ(reply->request.url, api + "/me");
    EXPECT_FALSE(reply->response);
    EXPECT_FALSE(reply->value);
    EXPECT_EQ(platform.requestCount(), 0u);
}
