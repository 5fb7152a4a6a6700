/*
 * Pins how the base request turns replies, transport errors, headers and parameters into one
 * outcome. The reply rules are first tested without a network, by handing reply records to the
 * outcome function and to the handler, and then over the wire against the fake platform. The
 * fixture's send is the common path for the wire tests: it sends a request, releases it, waits
 * until the object is gone and checks that exactly one closure ran. Replies have to be scripted
 * before it is called.
 */
#include <gtest/gtest.h>

#include <optional>

#include "QVSite/Fixtures/RefusedAccessTokens.h"
#include "QVSite/App/Hosts.h"
#include "QVSite/Networking/Request.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "net/NetError.h"
#include "support/IoWait.h"
#include "support/TemporaryHome.h"
#include "support/app/FakePlatform.h"

using net::ErrorKind;
using net::NetError;
using QVSite::Networking::Request;

namespace {

// What the closures of one request reported. Both closures raise the same counter, so a second
// call is noticed even if it stores the same value again.
struct Outcome {
    std::optional<foundation::Json> completed;
    std::optional<std::string> failed;
    int calls = 0;
};

struct RequestTest : testing::Test {
    testsupport::TemporaryHome home;
    testsupport::FakePlatform platform;
    const std::string api = std::string("https://") + QVSite::Hosts::apiHost;

    // Sends a request and waits until it has been handled and released.
    Outcome send(net::HttpMethod method, const std::string& url, std::optional<Request::Headers> headers = {},
                 std::optional<net::Parameters> params = {}, std::optional<std::string> token = {}) {
        // The closures share ownership of the outcome, so a call that comes after a wait has run
        // out still writes to live memory.
        auto outcome = std::make_shared<Outcome>();
        auto request = std::make_shared<Request>(
            method, url, headers, params, token,
            [outcome](const foundation::Json& json) {
                outcome->completed = json;
                ++outcome->calls;
            },
            [outcome](const std::string& text) {
                outcome->failed = text;
                ++outcome->calls;
            });
        // The weak pointer shows when the request is destroyed without keeping it alive itself.
        std::weak_ptr<Request> alive = request;
        request->send();
        request.reset();
        // The call in flight keeps the request; it goes once handled.
        EXPECT_FALSE(alive.expired());
        EXPECT_TRUE(testsupport::waitFor([&] { return alive.expired(); }));
        // Work still waiting in the main queue runs now, so a late second call is counted before
        // the check below.
        dispatch::MainQueue::shared().drain();
        EXPECT_EQ(outcome->calls, 1);
        return *outcome;
    }
};

}  // namespace

// A reply record as the request client hands it over: a status when a response came, and
// either the parsed JSON or the client's error.
net::JsonResponse response(std::optional<int> status, std::optional<std::string> json,
                           std::optional<NetError> error = std::nullopt) {
    net::JsonResponse r;
    if (status) r.response = net::JsonResponse::Response{*status, {}};
    // The text has to be valid JSON, since the parse result is dereferenced unchecked. A missing
    // text leaves the value unset, as after a parse error.
    if (json) r.value = *foundation::Json::parse(*json);
    r.error = std::move(error);
    return r;
}

TEST(RequestReplyRules, EachReplyComesToExactlyOneOutcome) {
    struct Case {
        std::optional<int> status;
        std::optional<std::string> json;
        std::optional<NetError> error;
        // Exactly one of the two.
        std::optional<std::string> completedWith;  // the reply's JSON text
        std::optional<std::string> failedWith;
        std::optional<std::string> line;
    };
    // The expected texts are taken from the error's own description, so rewording a description
    // does not break the table.
    const NetError notJson = NetError::make(ErrorKind::notJson, "unexpected end");
    auto badStatus = [](int s) { return NetError::make(ErrorKind::unacceptableStatus, std::to_string(s)); };
    const NetError lost = NetError::make(ErrorKind::connectionLost);
    // Columns are status, JSON, error, completion, failure and console line; {} is an absent
    // value, unlike the empty text "". Any valid JSON completes from 200 to 299, even null or
    // {"success":false}. A 400 with JSON fails with its "msg" if that is text, even empty text:
    // {"msg":12} gives the general message instead. A 429 has a fixed text whether or not its body
    // could be read. Otherwise the client's error description is used, or the general message when
    // there is none.
    const Case cases[] = {
        {400, R"({"msg":"房间已关闭"})", {}, {}, "房间已关闭", "400"},
        {400, R"({"code":7})", {}, {}, "操作失败", "400"},
        {400, R"({"msg":null})", {}, {}, "操作失败", "400"},
        {400, R"({"msg":12})", {}, {}, "操作失败", "400"},
        {400, R"({"msg":""})", {}, {}, "", "400"},
        {400, R"(["msg"])", {}, {}, "操作失败", "400"},
        {400, {}, notJson, {}, notJson.description, {}},
        {200, "[1,2,3]", {}, "[1,2,3]", {}, {}},
        {200, "12", {}, "12", {}, {}},
        {200, "null", {}, "null", {}, {}},
        {200, {}, notJson, {}, notJson.description, {}},
        {201, R"({"ok":1})", {}, R"({"ok":1})", {}, {}},
        {299, R"({"success":false})", {}, R"({"success":false})", {}, {}},
        {300, R"({"a":1})", {}, {}, "操作失败", {}},
        {302, R"({"a":1})", {}, {}, "操作失败", {}},
        {401, {}, badStatus(401), {}, badStatus(401).description, {}},
        {500, {}, badStatus(500), {}, badStatus(500).description, {}},
        {429, R"({"msg":"slow down"})", {}, {}, "操作太频繁", "429"},
        {429, {}, badStatus(429), {}, "操作太频繁", "429"},
        {{}, {}, lost, {}, lost.description, {}},
        {{}, {}, {}, {}, "操作失败", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.status) + " " + c.json.value_or("-"));
        auto outcome = Request::outcome(response(c.status, c.json, c.error));
        // Comparing the two flags for inequality means that exactly one of them is set.
        ASSERT_NE(outcome.completedWith.has_value(), outcome.failedWith.has_value());
        if (c.completedWith) {
            ASSERT_TRUE(outcome.completedWith);
            // Both sides are written out again from parsed JSON, so spacing in the row's text
            // makes no difference.
            EXPECT_EQ(outcome.completedWith->dump(), nlohmann::json::parse(*c.completedWith).dump());
        } else {
            EXPECT_EQ(outcome.failedWith, c.failedWith);
        }
        // The line is returned as data here; the handler test below checks that it gets printed.
        EXPECT_EQ(outcome.consoleLine, c.line);
    }
}

TEST(RequestReplyRules, TheHandlerCallsTheOneClosureAfterTheLine) {
    std::vector<std::string> events;
    // This request is never sent. The reply records go straight to its handler, which calls the
    // closure before it returns, so no wait is needed.
    Request request(
        net::HttpMethod::GET, "https://x.example/", std::nullopt, std::nullopt, std::nullopt,
        [&](const foundation::Json& json) { events.push_back("completed " + json.dump()); },
        [&](const std::string& text) { events.push_back("failed " + text); });
    foundation::Console::Capture console;
    request.handleJSONResponse(response(400, R"({"msg":"满了"})"));
    request.handleJSONResponse(response(200, R"({"a":1})"));
    // Two records give two events, so neither reply ran both closures.
    EXPECT_EQ(events, (std::vector<std::string>{"failed 满了", R"(completed {"a":1})"}));
    // The 400 prints its status and the 200 prints nothing.
    EXPECT_EQ(console.lines(), std::vector<std::string>{"400"});
}

TEST_F(RequestTest, RepliesOverTheWireFollowTheSameRules) {
    struct Case {
        int status;
        std::string body;
        std::string failedWith;
        std::optional<std::string> line;
    };
    // The server's "msg" of a 400, and a redirect that is neither followed nor accepted.
    const Case cases[] = {
        {400, R"({"msg":"房间已关闭"})", "房间已关闭", "400"},
        {302, R"({"a":1})", "操作失败", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // Without a Location a 3xx reply is not followed.
        platform.reply(QVSite::Hosts::apiHost, "GET", "/reply", c.status, c.body);
        foundation::Console::Capture console;
        auto outcome = send(net::HttpMethod::GET, api + "/reply");
        EXPECT_EQ(outcome.failed, c.failedWith);
        // Sending prints the URL first. The 400 adds its status as a second line, while the 302
        // leaves the URL as the only one.
        std::vector<std::string> expectedLines{api + "/reply"};
        if (c.line) expectedLines.push_back(*c.line);
        EXPECT_EQ(console.lines(), expectedLines);
    }
    // A followed redirect would show up here as a request for another path.
    for (const auto& request : platform.requests()) EXPECT_EQ(request.path, "/reply");
}

TEST_F(RequestTest, TransportFailuresGiveTheClientsDescription) {
    // The server closes the connection instead of answering, so there is no status and the failure
    // text is the client's own.
    platform.drop(QVSite::Hosts::apiHost, "GET", "/drop");
    EXPECT_EQ(send(net::HttpMethod::GET, api + "/drop").failed, NetError::make(ErrorKind::connectionLost).description);

    platform.stall(QVSite::Hosts::apiHost, "GET", "/stall");
    // Put back however the test ends.
    struct ShortTimeout {
        double saved = Request::requestTimeoutSeconds;
        ShortTimeout() { Request::requestTimeoutSeconds = 1; }
        ~ShortTimeout() { Request::requestTimeoutSeconds = saved; }
    } shortTimeout;
    auto outcome = send(net::HttpMethod::GET, api + "/stall");
    EXPECT_EQ(outcome.failed, NetError::make(ErrorKind::timedOut).description);
}

TEST_F(RequestTest, AbsentClosuresDropTheOutcomeQuietly) {
    platform.reply(QVSite::Hosts::apiHost, "GET", "/ok", 200, "{}");
    platform.reply(QVSite::Hosts::apiHost, "GET", "/no", 500, "{}");
    for (const std::string path : {"/ok", "/no"}) {
        // The fixture's send cannot be used, because it expects one closure call. The end of each
        // call is seen by the request being destroyed.
        auto request = std::make_shared<Request>(net::HttpMethod::GET, api + path, std::nullopt, std::nullopt,
                                                 std::nullopt, nullptr, nullptr);
        std::weak_ptr<Request> alive = request;
        request->send();
        request.reset();
        EXPECT_TRUE(testsupport::waitFor([&] { return alive.expired(); }));
    }
    // Both requests did reach the server, so the silence is not due to a call that was never made.
    EXPECT_EQ(platform.requestCount(), 2u);
}

TEST_F(RequestTest, ATokenBecomesTheOnlyCookieHeader) {
    platform.reply(QVSite::Hosts::apiHost, "GET", "/me", 200, "{}");
    // One set of caller headers and a token, with the Cookie values and the X-App value that the
    // server should see. An empty cookie list means no Cookie header at all.
    struct Case {
        std::optional<Request::Headers> headers;
        std::optional<std::string> token;
        std::vector<std::string> cookies;
        std::optional<std::string> other;
    };
    // The token replaces a caller's cookie as a whole: with "access_token=old; x=1" and the token
    // "t0k", only "access_token=t0k" remains and x=1 is gone. The second row spells the name in
    // lower case, since header names ignore case. Other headers pass through.
    const Case cases[] = {
        {Request::Headers{{"Cookie", "access_token=old; x=1"}, {"X-App", "qv"}}, "t0k", {"access_token=t0k"}, "qv"},
        {Request::Headers{{"cookie", "lower=1"}}, "t0k", {"access_token=t0k"}, {}},
        {std::nullopt, "t0k", {"access_token=t0k"}, {}},
        {Request::Headers{{"X-App", "qv"}}, std::nullopt, {}, "qv"},
        {std::nullopt, std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        // This first request is not sent. It shows that the cookie is already settled in the
        // headers field once the constructor is done.
        Request request(net::HttpMethod::GET, api + "/me", c.headers, std::nullopt, c.token, nullptr, nullptr);
        int cookieEntries = 0;
        for (const auto& [name, value] : request.headers) {
            // Matching without regard to case catches a leftover "cookie" entry beside the new
            // one.
            if (!net::headerNameEquals(name, "Cookie")) continue;
            ++cookieEntries;
            EXPECT_EQ(value, "access_token=" + c.token.value_or(""));
        }
        EXPECT_EQ(cookieEntries, c.token ? 1 : 0);
        // A second request with the same arguments is really sent, to compare what arrives with
        // what the field held.
        send(net::HttpMethod::GET, api + "/me", c.headers, std::nullopt, c.token);
        auto seen = platform.requests().back();
        EXPECT_EQ(seen.headerValues("Cookie"), c.cookies);
        EXPECT_EQ(seen.header("X-App"), c.other);
    }
    // Without headers nothing is added to what the client always sends.
    const auto last = platform.requests().back();
    // The last row has neither headers nor a token, so its record shows the client's own headers
    // alone.
    for (const auto& [name, value] : last.headers) {
        EXPECT_TRUE(name == "Host" || name == "Accept") << name;
    }
}

TEST_F(RequestTest, GetParametersGoInTheQueryAndPostParametersInTheBody) {
    platform.reply(QVSite::Hosts::apiHost, "GET", "/p", 200, "{}");
    platform.reply(QVSite::Hosts::apiHost, "POST", "/p", 200, "{}");
    // The names are given out of order and one value has a space, to show both sorting and
    // escaping.
    net::Parameters params{{"siteId", std::string("s 1")}, {"offset", int64_t{40}}};
    send(net::HttpMethod::GET, api + "/p", std::nullopt, params);
    send(net::HttpMethod::POST, api + "/p", std::nullopt, params);
    auto requests = platform.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The parameters are sorted by name, so offset comes before siteId, and the space is sent as
    // %20 rather than "+".
    EXPECT_EQ(requests[0].query, "offset=40&siteId=s%201");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[1].query, "");
    // The form is compared after decoding, so the space is back and the number 40 is text.
    EXPECT_EQ(requests[1].form, (std::multimap<std::string, std::string>{{"offset", "40"}, {"siteId", "s 1"}}));
}

TEST_F(RequestTest, AHeaderWithALineBreakFailsBeforeAnythingGoesOut) {
    foundation::Console::Capture console;
    // Written out raw, the line break would end X-Note and start a second header, a Cookie chosen
    // by the value.
    auto outcome = send(net::HttpMethod::GET, api + "/h", Request::Headers{{"X-Note", "a\r\nCookie: stolen=1"}});
    ASSERT_TRUE(outcome.failed);
    EXPECT_EQ(*outcome.failed, NetError::make(ErrorKind::refusedHeader, "X-Note").description);
    // The engine refuses it before connecting; the answer comes after that.
    EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(RequestTest, ATokenThatIsNotOneCookieValueFailsBeforeAnythingGoesOut) {
    platform.reply(QVSite::Hosts::apiHost, "GET", "/me", 200, "{}");
    // The reply is scripted all the same, so a token that slipped through would complete and fail
    // the check on the failure text.
    for (const auto& token : qvtest::refusedAccessTokens()) {
        SCOPED_TRACE(testing::PrintToString(token));
        auto outcome = send(net::HttpMethod::GET, api + "/me", std::nullopt, std::nullopt, token);
        ASSERT_TRUE(outcome.failed);
        // The refusal names Cookie because the token travels as the value of that header.
        EXPECT_EQ(*outcome.failed, NetError::make(ErrorKind::refusedHeader, "Cookie").description);
    }
    EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(RequestTest, TheTokenIsNeverPrinted) {
    platform.reply(QVSite::Hosts::apiHost, "GET", "/me", 200, "{}");
    foundation::Console::Capture console;
    // The request succeeds, so the capture covers the whole way from sending to handling the
    // reply.
    send(net::HttpMethod::GET, api + "/me", std::nullopt, std::nullopt, "secret-token-value");
    EXPECT_FALSE(console.contains("secret-token-value"));
}
