/*
 * Checks how the service asks the passport which member a token or a page's cookies belong to, and
 * how it ties the stored push device token to that member. fetchCurrentUser() hands the member id,
 * or empty text, to a completion. bindPushToCurrentUser() reports nothing back, so its tests watch
 * the requests reaching the fake passport and push service and the lines the service prints.
 * Requests and lines add up over a test, so the loops count before each case and compare
 * afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/Services/ConfigService.h"
#include "QVSite/Fixtures/RefusedAccessTokens.h"
#include "QVSite/App/Hosts.h"
#include "QVSite/Services/Push/ServiceCallTest.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "foundation/CookieStorage.h"
#include "foundation/Url.h"
#include "foundation/UserDefaults.h"
#include "support/TemporaryHome.h"
#include "support/app/FakePassportApi.h"
#include "support/app/FakePlatform.h"
#include "support/app/FakePushService.h"

using QVSite::ConfigService;
using testsupport::CapturedRequest;

namespace {

const std::string kMemberPath = "/passport/main/api/app/users/me";

// What a completion saw: every call, and whether one came on the main thread.
struct Answers {
    // Completions arrive on a thread other than the one polling count(), so both sides take this
    // lock.
    std::mutex mutex;
    std::vector<std::string> ids;
    bool onMainThread = false;

    // The returned function points at this object, which therefore has to outlive any call that
    // may still come. That is why fetch() settles before its Answers goes out of scope.
    std::function<void(const std::string&)> completion() {
        return [this](const std::string& id) {
            std::lock_guard lock(mutex);
            ids.push_back(id);
            onMainThread = onMainThread || dispatch::MainQueue::shared().isMainThread();
        };
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return ids.size();
    }
};

using PassportReply = std::optional<std::pair<int, std::string>>;

struct CurrentUserTest : service_test::ServiceCallTest {
    void SetUp() override {
        ServiceCallTest::SetUp();
        // The one member the passport knows. Other tokens count as unknown unless a reply is
        // scripted.
        passport.addMember("good-token", "4711");
    }
    std::vector<CapturedRequest> requestsTo(const std::string& path) const {
        std::vector<CapturedRequest> found;
        // The platform records requests for all its hosts, push calls included, so they are picked
        // out by path.
        for (const auto& r : platform.requests()) {
            if (r.path == path) found.push_back(r);
        }
        return found;
    }
    // Fixes the host to the web host and hides the inherited settle, which then has to be called
    // by its class name.
    void settle() { ServiceCallTest::settle(QVSite::Hosts::webHost); }
    // Every member request gets reply from now on; without one the passport answers by its members.
    void passportAnswers(const PassportReply& reply) {
        if (reply) {
            passport.setReply(reply->first, reply->second);
        } else {
            // A scripted reply stays in force, so a case without one must switch back or it would
            // get the answer of the case before.
            passport.useMembers();
        }
    }
    // Waits for the completion, and a little past it for a second call that must not come.
    std::vector<std::string> fetch(const std::string& token) {
        Answers answers;
        service().fetchCurrentUser(token, answers.completion());
        EXPECT_TRUE(waitFor([&] { return answers.count() > 0; }));
        settle();
        // Unlike the completion of fetchSitePublicInfo(), this one does not come on the main
        // thread; a caller that touches the screen has to switch threads itself.
        EXPECT_FALSE(answers.onMainThread);
        std::lock_guard lock(answers.mutex);
        return answers.ids;
    }

    testsupport::FakePassportApi passport{platform};
    testsupport::FakePushService push{platform};
};

}  // namespace

TEST_F(CurrentUserTest, TheCompletionRunsOnceWithTheMemberIdOrEmptyText) {
    struct Case {
        const char* name;
        std::string token;
        PassportReply reply;  // instead of the passport's members
        std::string id;
    };
    // The id counts only with a successful status and as text: a 401 naming "4711" and a 200 with
    // the number 4711 both give empty text.
    const std::vector<Case> cases = {
        {"logged in", "good-token", std::nullopt, "4711"},
        {"unknown token", "stale-token", std::nullopt, ""},
        {"empty token", "", std::nullopt, ""},
        {"success without data", "good-token", std::make_pair(200, R"({"code":0})"), ""},
        {"user_id not text", "good-token", std::make_pair(200, R"({"data":{"user_id":4711}})"), ""},
        {"refused but naming a member", "good-token", std::make_pair(401, R"({"data":{"user_id":"4711"}})"), ""},
        {"not JSON", "good-token", std::make_pair(200, "<html>maintenance</html>"), ""},
        {"server error", "good-token", std::make_pair(500, ""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        passportAnswers(c.reply);
        size_t before = requestsTo(kMemberPath).size();
        // Comparing with a list of one checks the id and, at the same time, that the completion
        // ran once.
        EXPECT_EQ(fetch(c.token), std::vector<std::string>{c.id});
        auto sent = requestsTo(kMemberPath);
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().method, "GET");
        EXPECT_TRUE(sent.back().query.empty());
        // Holds for the empty token too: the request is still sent, with "access_token=" and
        // nothing after it.
        EXPECT_EQ(sent.back().header("Cookie"), "access_token=" + c.token);
    }
}

TEST_F(CurrentUserTest, AConnectionDroppedWithoutAReplyGivesEmptyTextOnce) {
    // The caller gets the same empty text as for an unknown token, so it cannot tell a lost
    // connection from a refusal.
    platform.drop(QVSite::Hosts::webHost, "GET", kMemberPath);
    EXPECT_EQ(fetch("good-token"), std::vector<std::string>{""});
}

TEST_F(CurrentUserTest, ATokenThatWouldNameOtherCookiesIsNotSent) {
    // A semicolon would begin a second cookie, and a line break a new header, so neither text
    // would travel as the value of one cookie.
    std::vector<std::string> tokens = {"good-token; admin=1", "good-token\r\nX-Other: 1"};
    for (const auto& refused : qvtest::refusedAccessTokens()) tokens.push_back(refused);
    for (const auto& token : tokens) {
        SCOPED_TRACE(testing::PrintToString(token));
        Answers answers;
        service().fetchCurrentUser(token, answers.completion());
        // Read without waiting: nothing is sent for a refused token, and the completion has run by
        // the time fetchCurrentUser() returns.
        EXPECT_EQ(answers.ids, std::vector<std::string>{""});
    }
    // The page's pairs are refused whole when one of them would not travel as one cookie.
    foundation::UserDefaults::standard().set(QVSite::PushClient::deviceTokenKey, "device-1");
    // Names are checked as well as values. The name "access_token=admin" with value "1" would be
    // read at the other end as access_token with the value "admin=1".
    std::vector<std::map<std::string, std::string>> pagePairs = {
        {{"access_token", "good-token; admin=1"}},
        {{"access_token", "good-token"}, {"other", "1\r\nX-Other: 1"}},
        {{"access_token=admin", "1"}},
        {{"", "good-token"}},
    };
    for (const auto& refused : qvtest::refusedAccessTokens()) pagePairs.push_back({{"access_token", refused}});
    for (const auto& cookies : pagePairs) service().bindPushToCurrentUser(cookies);
    EXPECT_EQ(started.urls(), std::vector<std::string>{});
}

TEST_F(CurrentUserTest, TheWebHostFollowsTheApiHost) {
    foundation::UserDefaults::standard().set(QVSite::PushClient::deviceTokenKey, "device-1");
    forEachApiHost(QVSite::Hosts::webHost, QVSite::Hosts::testWebHost, [&](const std::string& webHost, size_t row) {
        size_t before = requestsTo(kMemberPath).size();
        EXPECT_EQ(fetch("good-token"), std::vector<std::string>{"4711"});
        size_t bound = push.accepted().size();
        service().bindPushToCurrentUser({{"access_token", "good-token"}});
        ASSERT_TRUE(waitFor([&] { return push.accepted().size() > bound; }));
        ASSERT_TRUE(waitLines("userId 4711 result", row));
        auto sent = requestsTo(kMemberPath);
        // One request from fetchCurrentUser() and one from the binding, so both are checked
        // against the expected web host.
        ASSERT_EQ(sent.size(), before + 2);
        for (size_t i = before; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].host, webHost);
            EXPECT_EQ(sent[i].scheme, "https");
        }
    });
}

TEST_F(CurrentUserTest, BindingSendsThePagesCookiesAndBindsTheStoredTokenToTheMemberTheReplyNames) {
    struct Case {
        const char* name;
        PassportReply reply;  // instead of the passport's members
        std::map<std::string, std::string> cookies;
        std::optional<std::string> pushPath;  // nothing sent to the push service when absent
        std::string userId;
    };
    // Binding goes by the reply's body and not its status: a 401 naming "99" binds member 99,
    // where fetchCurrentUser() would give empty text. A JSON reply that names nobody registers the
    // device without a user, while a reply that is not JSON leaves the push service alone.
    const std::vector<Case> cases = {
        {"logged in", std::nullopt, {{"access_token", "good-token"}}, "/api/v1/devices/user", "4711"},
        {"status not consulted",
         std::make_pair(401, R"({"data":{"user_id":"99"}})"),
         {{"access_token", "x"}},
         "/api/v1/devices/user",
         "99"},
        {"nobody: registered again alone", std::nullopt, {{"access_token", "stale"}}, "/api/v1/devices/device", ""},
        {"not JSON: push untouched",
         std::make_pair(200, "gateway timeout"),
         {{"access_token", "good-token"}},
         std::nullopt,
         ""},
    };
    foundation::UserDefaults::standard().set(QVSite::PushClient::deviceTokenKey, "device-1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        passportAnswers(c.reply);
        size_t asked = requestsTo(kMemberPath).size();
        size_t pushed = push.accepted().size();
        // Counts calls as they are started, not as they are accepted, so a push call still on its
        // way would be noticed too.
        size_t pushStarted = started.countContaining(QVSite::Hosts::pushHost);
        service().bindPushToCurrentUser(c.cookies);
        ASSERT_TRUE(waitFor([&] { return requestsTo(kMemberPath).size() > asked; }));
        auto request = requestsTo(kMemberPath).back();
        EXPECT_EQ(request.cookies, c.cookies);
        if (!c.pushPath) {
            // Once the handler has said so, a further call on the client's serial callback thread
            // runs after it, so any push call it made would have started by then.
            ASSERT_TRUE(waitLines(containing("push binding: the passport's reply is not JSON"), 1));
            settle();
            EXPECT_EQ(started.countContaining(QVSite::Hosts::pushHost), pushStarted);
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return push.accepted().size() > pushed; }));
        auto registration = push.accepted().back();
        EXPECT_EQ(registration.path, *c.pushPath);
        EXPECT_EQ((*registration.json)["deviceToken"], "device-1");
        if (!c.userId.empty()) {
            EXPECT_EQ((*registration.json)["userId"], c.userId);
            ASSERT_TRUE(waitLines(containing("userId " + c.userId + " result"), 1));
        } else {
            ASSERT_TRUE(waitLines(containing("push device registered"), 1));
        }
    }
    // The push service turned none of the registrations down, in any of the cases.
    EXPECT_TRUE(push.refused().empty());
}

TEST_F(CurrentUserTest, BindingWithoutAStoredTokenAsksThePassportButSendsNothingToThePushService) {
    service().bindPushToCurrentUser({{"access_token", "good-token"}});
    // The service prints the member id, which shows that the passport's reply was handled. Only
    // after that does the absence of a push call mean anything.
    ASSERT_TRUE(waitLines(exactly("4711"), 1));
    settle();
    EXPECT_TRUE(push.accepted().empty());
    EXPECT_TRUE(push.refused().empty());
}

TEST_F(CurrentUserTest, BindingSendsExactlyThePairsGivenAndNeverTheSharedJar) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> cookies;
    };
    // A value may itself contain "=", as in "a=b==", and must arrive unchanged. With no pairs the
    // passport is still asked, without any cookie.
    const std::vector<Case> cases = {
        {"two pairs, values unchanged", {{"access_token", "a=b=="}, {"other", "1"}}},
        {"no pairs", {}},
    };
    // The app's jar holds a session for the web host that a page did not hand over.
    auto webRoot = foundation::Url::parse(std::string("https://") + QVSite::Hosts::webHost + "/");
    ASSERT_TRUE(webRoot);
    foundation::CookieStorage::shared().setCookiesFromResponseHeaders({"jar_session=secret; Path=/"}, *webRoot);
    // Makes sure the jar would really offer its session for this host; otherwise its absence from
    // the requests would prove nothing.
    ASSERT_FALSE(foundation::CookieStorage::shared().cookieHeaderForUrl(*webRoot).empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t asked = requestsTo(kMemberPath).size();
        service().bindPushToCurrentUser(c.cookies);
        ASSERT_TRUE(waitFor([&] { return requestsTo(kMemberPath).size() > asked; }));
        EXPECT_EQ(requestsTo(kMemberPath).back().cookies, c.cookies);
        // Nobody known: the handler prints an empty id and finds no stored token.
        ASSERT_TRUE(waitLines(exactly(""), static_cast<size_t>(&c - cases.data()) + 1));
    }
}
