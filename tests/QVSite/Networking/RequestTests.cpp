#include <gtest/gtest.h>

#include <optional>

#include "QVSite/Hosts.h"
#include "QVSite/Networking/Request.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "net/NetError.h"
#include "support/FakePlatform.h"
#include "support/TemporaryHome.h"

using net::ErrorKind;
using net::NetError;
using QVSite::Networking::Request;

namespace {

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
        std::weak_ptr<Request> alive = request;
        request->send();
        request.reset();
        // The call in flight keeps the request; it goes once handled.
        EXPECT_FALSE(alive.expired());
        EXPECT_TRUE(dispatch::MainQueue::shared().runUntilSeconds([&] { return alive.expired(); }, 20));
        dispatch::MainQueue::shared().drain();
        EXPECT_EQ(outcome->calls, 1);
        return *outcome;
    }
};

}  // namespace

TEST_F(RequestTest, RepliesEndInExactlyTheRightClosure) {
    const std::string invalidStatus = "status";
    struct Case {
        int status;
        std::string body;
        // Exactly one of the two.
        std::optional<std::string> completedWith;  // the reply's JSON text
        std::optional<std::string> failedWith;
        std::optional<std::string> line;
    };
    const std::string notJson = NetError::make(ErrorKind::notJson).description;
    auto badStatus = [](int s) { return NetError::make(ErrorKind::unacceptableStatus, std::to_string(s)).description; };
    const Case cases[] = {
        {400, R"({"msg":"房间已关闭"})", {}, "房间已关闭", "400"},
        {400, R"({"code":7})", {}, "操作失败", "400"},
        {400, R"({"msg":null})", {}, "操作失败", "400"},
        {400, R"({"msg":12})", {}, "操作失败", "400"},
        {400, R"(["msg"])", {}, "操作失败", "400"},
        {400, "<html>bad</html>", {}, notJson, {}},
        {200, "[1,2,3]", "[1,2,3]", {}, {}},
        {200, "12", "12", {}, {}},
        {200, "", {}, notJson, {}},
        {200, "{\"a\":", {}, notJson, {}},
        {201, R"({"ok":1})", R"({"ok":1})", {}, {}},
        {299, R"({"success":false})", R"({"success":false})", {}, {}},
        {302, R"({"a":1})", {}, "操作失败", {}},
        {303, R"({"a":1})", {}, "操作失败", {}},
        {401, R"({"msg":"x"})", {}, badStatus(401), {}},
        {403, R"({"msg":"x"})", {}, badStatus(403), {}},
        {404, "", {}, badStatus(404), {}},
        {500, R"({"msg":"x"})", {}, badStatus(500), {}},
        {503, "down", {}, badStatus(503), {}},
        {429, R"({"msg":"slow down"})", {}, "操作太频繁", "429"},
        {429, "", {}, "操作太频繁", "429"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // Without a Location a 3xx reply is not followed.
        platform.reply(QVSite::Hosts::apiHost, "GET", "/reply", c.status, c.body);
        foundation::Console::Capture console;
        auto outcome = send(net::HttpMethod::GET, api + "/reply");
        if (c.completedWith) {
            ASSERT_TRUE(outcome.completed);
            EXPECT_EQ(outcome.completed->dump(), nlohmann::json::parse(*c.completedWith).dump());
        } else {
            ASSERT_TRUE(outcome.failed);
            // Parse errors add the parser's reason after the fixed wording.
            if (*c.failedWith == notJson) {
                EXPECT_EQ(outcome.failed->rfind(notJson, 0), 0u) << *outcome.failed;
            } else {
                EXPECT_EQ(*outcome.failed, *c.failedWith);
            }
        }
        std::vector<std::string> expectedLines{api + "/reply"};
        if (c.line) expectedLines.push_back(*c.line);
        EXPECT_EQ(console.lines(), expectedLines);
    }
    // No 3xx reply was followed.
    for (const auto& request : platform.requests()) EXPECT_EQ(request.path, "/reply");
}

TEST_F(RequestTest, TransportFailuresGiveTheClientsDescription) {
    platform.drop(QVSite::Hosts::apiHost, "GET", "/drop");
    EXPECT_EQ(send(net::HttpMethod::GET, api + "/drop").failed, NetError::make(ErrorKind::connectionLost).description);

    platform.stall(QVSite::Hosts::apiHost, "GET", "/stall");
    double saved = Request::requestTimeoutSeconds;
    Request::requestTimeoutSeconds = 1;
    auto outcome = send(net::HttpMethod::GET, api + "/stall");
    Request::requestTimeoutSeconds = saved;
    EXPECT_EQ(outcome.failed, NetError::make(ErrorKind::timedOut).description);
}

TEST_F(RequestTest, AbsentClosuresDropTheOutcomeQuietly) {
    platform.reply(QVSite::Hosts::apiHost, "GET", "/ok", 200, "{}");
    platform.reply(QVSite::Hosts::apiHost, "GET", "/no", 500, "{}");
    for (const std::string path : {"/ok", "/no"}) {
        auto request = std::make_shared<Request>(net::HttpMethod::GET, api + path, std::nullopt, std::nullopt,
                                                 std::nullopt, nullptr, nullptr);
        std::weak_ptr<Request> alive = request;
        request->send();
        request.reset();
        EXPECT_TRUE(dispatch::MainQueue::shared().runUntilSeconds([&] { return alive.expired(); }, 20));
    }
    EXPECT_EQ(platform.requestCount(), 2u);
}

TEST_F(RequestTest, ATokenBecomesTheOnlyCookieHeader) {
    platform.reply(QVSite::Hosts::apiHost, "GET", "/me", 200, "{}");
    struct Case {
        std::optional<Request::Headers> headers;
        std::optional<std::string> token;
        std::vector<std::string> cookies;
        std::optional<std::string> other;
    };
    const Case cases[] = {
        {Request::Headers{{"Cookie", "access_token=old; x=1"}, {"X-App", "qv"}}, "t0k", {"access_token=t0k"}, "qv"},
        {Request::Headers{{"cookie", "lower=1"}}, "t0k", {"access_token=t0k"}, {}},
        {std::nullopt, "t0k", {"access_token=t0k"}, {}},
        {Request::Headers{{"X-App", "qv"}}, std::nullopt, {}, "qv"},
        {std::nullopt, std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        Request request(net::HttpMethod::GET, api + "/me", c.headers, std::nullopt, c.token, nullptr, nullptr);
        int cookieEntries = 0;
        for (const auto& [name, value] : request.headers) {
            if (!net::headerNameEquals(name, "Cookie")) continue;
            ++cookieEntries;
            EXPECT_EQ(value, "access_token=" + c.token.value_or(""));
        }
        EXPECT_EQ(cookieEntries, c.token ? 1 : 0);
        send(net::HttpMethod::GET, api + "/me", c.headers, std::nullopt, c.token);
        auto seen = platform.requests().back();
        EXPECT_EQ(seen.headerValues("Cookie"), c.cookies);
        EXPECT_EQ(seen.header("X-App"), c.other);
    }
    // Without headers nothing is added to what the client always sends.
    const auto last = platform.requests().back();
    for (const auto& [name, value] : last.headers) {
        EXPECT_TRUE(name == "Host" || name == "Accept") << name;
    }
}

TEST_F(RequestTest, GetParametersGoInTheQueryAndPostParametersInTheBody) {
    platform.reply(QVSite::Hosts::apiHost, "GET", "/p", 200, "{}");
    platform.reply(QVSite::Hosts::apiHost, "POST", "/p", 200, "{}");
    net::Parameters params{{"siteId", std::string("s 1")}, {"offset", int64_t{40}}};
    send(net::HttpMethod::GET, api + "/p", std::nullopt, params);
    send(net::HttpMethod::POST, api + "/p", std::nullopt, params);
    auto requests = platform.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query, "offset=40&siteId=s%201");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[1].query, "");
    EXPECT_EQ(requests[1].form, (std::multimap<std::string, std::string>{{"offset", "40"}, {"siteId", "s 1"}}));
}

TEST_F(RequestTest, AHeaderWithALineBreakFailsBeforeAnythingGoesOut) {
    foundation::Console::Capture console;
    auto outcome = send(net::HttpMethod::GET, api + "/h", Request::Headers{{"X-Note", "a\r\nCookie: stolen=1"}});
    ASSERT_TRUE(outcome.failed);
    EXPECT_EQ(*outcome.failed, NetError::make(ErrorKind::refusedHeader, "X-Note").description);
    EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(RequestTest, TheTokenIsNeverPrinted) {
    platform.reply(QVSite::Hosts::apiHost, "GET", "/me", 200, "{}");
    foundation::Console::Capture console;
    send(net::HttpMethod::GET, api + "/me", std::nullopt, std::nullopt, "secret-token-value");
    EXPECT_FALSE(console.contains("secret-token-value"));
}
