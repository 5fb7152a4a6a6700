/*
 * Runs the WeChat log-in from the service call to the completion: the app id is registered, a
 * WeChat URL is opened, a code comes back through the kit, and the code is posted to a fake
 * passport host in exchange for a token. The completion writes into an Outcome held by the
 * fixture, which the tests read after waiting for the answer. The shared Application holds the
 * openable schemes and the opened URLs, so it is reset before and after each test. The ways a
 * log-in can end early are covered too: a wrong URL scheme, no site id and no WeChat.
 */
#include <gtest/gtest.h>

#include <optional>

#include "QVSite/Services/ConfigService.h"
#include "QVSite/App/Hosts.h"
#include "QVSite/Share/WechatLogin.h"
#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "kits/ShareKit.h"
#include "support/IoWait.h"
#include "support/ScopedStartObserver.h"
#include "support/ScratchBundle.h"
#include "support/ShareKitDriver.h"
#include "support/TemporaryHome.h"
#include "support/app/FakePlatform.h"
#include "support/app/FakeWechatApi.h"
#include "support/app/TestEnvironment.h"
#include "ui/controllers/Application.h"

using namespace QVSite;
using testsupport::ScratchBundle;

namespace {

// Also the first URL scheme in the fixture's bundle. If the two differed, the log-in would be
// turned down before WeChat is asked.
constexpr const char* appId = "wx3d9e0a7c51b6f248";

// Calls are counted and not just flagged, so a second answer to the same log-in shows.
struct Outcome {
    int calls = 0;
    std::string message;
    bool failed = false;
    // Starts true and is combined with each call, so one call off the main thread makes it false
    // for good. It says nothing while calls is 0.
    bool onMainThread = true;
};

class WechatLoginTest : public testing::Test {
protected:
    void SetUp() override {
        // Has to come before the scheme is added, since a reset takes added schemes away again.
        ui::Application::shared().reset();
        // WeChat is installed.
        ui::Application::shared().addOpenableScheme(kits::ShareKit::wechatScheme);
        api.acceptCode("code-1", "token-abc");
    }
    void TearDown() override { ui::Application::shared().reset(); }

    // The completion writes to the fixture's one outcome, so a test that logs in more than once
    // has to clear it before each start.
    QVSite::WechatLogin::WechatLoginCompletion record() {
        return [this](const std::string& message, std::optional<QVSite::WechatLogin::LoginError> error) {
            ++outcome.calls;
            outcome.message = message;
            outcome.failed = error.has_value();
            if (error) {
                // The error carries no domain or code, so the message is all that tells one
                // failure from another.
                EXPECT_TRUE(error->domain.empty() && error->code == 0);
            }
            outcome.onMainThread = outcome.onMainThread && dispatch::MainQueue::shared().isMainThread();
        };
    }
    // Starts a log-in and waits until WeChat has been asked.
    kits::ShareKit::PendingAuthorization startLogin() {
        // The authorization is already pending when wechatLogin returns; the drain below then runs
        // what is still queued.
        service().wechatLogin(appId, record());
        auto pending = kit.pendingAuthorization();
        EXPECT_TRUE(pending);
        dispatch::MainQueue::shared().drain();
        // The EXPECT above does not stop the test, so a missing authorization becomes an empty one
        // and an empty optional is not read.
        return pending.value_or(kits::ShareKit::PendingAuthorization{});
    }
    bool waitForAnswer() {
        // True at once if an earlier answer is still recorded, so outcome has to be cleared before
        // a repeated log-in.
        return testsupport::waitFor([this] { return outcome.calls > 0; });
    }

    ConfigService& service() { return environment.config(); }

    testsupport::ScopedStartObserver started;
    testsupport::TemporaryHome home;
    // Built on an empty base, so the site id and the URL schemes come from here alone. The schemes
    // decide whether a log-in goes ahead.
    ScratchBundle bundle{
        {{"QVSiteId", ScratchBundle::text("10001")}, {"CFBundleURLTypes", ScratchBundle::urlSchemes({appId})}},
        ScratchBundle::Base::empty};
    testsupport::FakePlatform platform;
    testsupport::FakeWechatApi api{platform};
    testsupport::TestEnvironment environment;
    testsupport::ShareKitDriver& kit = environment.shareKit;
    Outcome outcome;
};

}  // namespace

TEST_F(WechatLoginTest, AnsweredAuthorisationIsExchangedForTheTokenAtTheProductionPassportHost) {
    // The test API host in force changes nothing for the exchange.
    service().apiConnection().setHost(Hosts::testApiHost);
    auto pending = startLogin();
    EXPECT_EQ(pending.scope, "snsapi_userinfo");
    EXPECT_EQ(kit.registeredId(kits::ShareKit::Platform::Wechat), appId);
    ASSERT_EQ(ui::Application::shared().openedURLs().size(), 1u);
    // The state is taken from the pending authorization because the answer has to bring back the
    // same one to be accepted.
    EXPECT_EQ(ui::Application::shared().openedURLs()[0],
              std::string("weixin://app/") + appId + "/auth/?scope=snsapi_userinfo&state=" + pending.state);

    // WeChat comes back to the app with the code.
    EXPECT_TRUE(kit.handleOpenURL(std::string(appId) + "://oauth?code=code-1&state=" + pending.state));
    ASSERT_TRUE(waitForAnswer());

    EXPECT_EQ(outcome.message, "token-abc");
    EXPECT_FALSE(outcome.failed);
    EXPECT_TRUE(outcome.onMainThread);
    auto requests = platform.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Only the API host was switched above, and the exchange does not use it.
    EXPECT_EQ(requests[0].host, Hosts::passportHost);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, testsupport::FakeWechatApi::path);
    EXPECT_EQ(requests[0].formField("code"), "code-1");
    EXPECT_EQ(requests[0].formField("site_id"), "10001");
    EXPECT_TRUE(requests[0].cookies.empty());
    // The code and the site id travel in the form body alone, and nothing is added to the URL.
    EXPECT_TRUE(requests[0].queryItems.empty());
}

TEST_F(WechatLoginTest, AnswerWithAnotherStateOrForAnotherAppIsNotTaken) {
    auto pending = startLogin();
    // Each URL is wrong in one part only: this one has the right scheme and a wrong state, the
    // next the right state and another app's scheme.
    EXPECT_FALSE(kit.handleOpenURL(std::string(appId) + "://oauth?code=code-1&state=forged"));
    EXPECT_FALSE(kit.handleOpenURL("wx0000000000000000://oauth?code=code-1&state=" + pending.state));
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(outcome.calls, 0);
    // A refused URL does not use up the authorization; it goes on waiting for its own answer.
    EXPECT_TRUE(kit.pendingAuthorization());
    EXPECT_EQ(started.urls(), std::vector<std::string>{});
}

TEST_F(WechatLoginTest, EachOutcomeGivesItsMessageOnce) {
    struct Case {
        const char* name;
        std::function<void(testsupport::FakeWechatApi&)> server;
        std::function<void()> wechat;
        const char* message;
        bool failed;
        size_t requests;
    };
    // Makes a step that answers the pending authorization later. The inner lambda keeps its own
    // copy of the message, because the parameter is gone by the time the step runs.
    auto answer = [this](nlohmann::json message) {
        return [this, message] { kit.answerPendingAuthorization(foundation::Json(message)); };
    };
    // A request count of 0 means the log-in ended before any exchange, 1 that the code was sent
    // and the reply not accepted. Only authdeny gives the text for cancelling; the other failures
    // share one. A 500 fails even with a token in its body, and a body of nothing but white space
    // counts as empty.
    const Case cases[] = {
        {"declined", {}, answer({{"code", "authdeny"}}), "取消", true, 0},
        {"kit failure",
         {},
         [this] {
             kit.failPendingAuthorization(foundation::Json(), {-2, "user cancelled"});
         },
         "微信登录失败",
         true,
         0},
        {"refused in WeChat",
         {},
         [this] {
             // Read when the step runs, since the state exists only once startLogin has asked for
             // the authorization.
             auto state = kit.pendingAuthorization()->state;
             kit.handleOpenURL(std::string(appId) + "://oauth?errCode=-4&state=" + state);
         },
         "微信登录失败",
         true,
         0},
        {"unknown code", {}, answer({{"code", "stale"}}), "微信登录失败", true, 1},
        {"server error", [](auto& api) { api.setReply(500, "token-abc"); }, answer({{"code", "code-1"}}),
         "微信登录失败", true, 1},
        {"blank body", [](auto& api) { api.setReply(200, " \r\n"); }, answer({{"code", "code-1"}}), "微信登录失败",
         true, 1},
        {"empty body", [](auto& api) { api.setReply(200, ""); }, answer({{"code", "code-1"}}), "微信登录失败", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case takes over from the fixture's, so its request count starts at
        // 0 and no reply set by an earlier case remains.
        testsupport::FakePlatform server;
        testsupport::FakeWechatApi wechatApi{server};
        wechatApi.acceptCode("code-1", "token-abc");
        if (c.server) c.server(wechatApi);
        // Must come before startLogin: with an old answer still counted, waitForAnswer would
        // return at once.
        outcome = {};
        startLogin();
        c.wechat();
        ASSERT_TRUE(waitForAnswer());
        // The answer comes after any reply, so every request has been made by now.
        dispatch::MainQueue::shared().drain();
        // Checked after the drain, so a second answer still in the queue would be counted.
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.failed, c.failed);
        EXPECT_TRUE(outcome.onMainThread);
        EXPECT_EQ(server.requestCount(), c.requests);
    }
}

TEST_F(WechatLoginTest, AnswerWithoutMessageOrCodeExchangesAnEmptyCode) {
    // No message at all and a message without a code are treated alike: neither is a failure in
    // itself, and an empty code is sent to the server.
    for (auto message : {std::optional<foundation::Json>(),
                         std::optional<foundation::Json>(foundation::Json(nlohmann::json{{"state", "x"}}))}) {
        testsupport::FakePlatform server;
        testsupport::FakeWechatApi wechatApi{server};
        // Has the server accept the empty code, so the token in the outcome shows that the
        // exchange went through.
        wechatApi.acceptCode("", "token-for-empty");
        outcome = {};
        startLogin();
        kit.answerPendingAuthorization(message);
        ASSERT_TRUE(waitForAnswer());
        ASSERT_EQ(server.requestCount(), 1u);
        EXPECT_EQ(server.requests()[0].formField("code"), "");
        EXPECT_EQ(outcome.message, "token-for-empty");
        EXPECT_FALSE(outcome.failed);
    }
}

TEST_F(WechatLoginTest, FirstUrlSchemeDecidesWhetherTheLogInGoesAhead) {
    struct Case {
        const char* name;
        std::optional<foundation::PlistValue> urlTypes;
        bool goesAhead;
    };
    // Only the first scheme is compared with the app id, and exactly, including case. With no
    // first scheme to compare, because the entry is missing, empty or not a list, the log-in goes
    // ahead. The last case does list the app id, but second, and is still refused.
    const Case cases[] = {
        {"no URL types", std::nullopt, true},
        {"no schemes", ScratchBundle::urlSchemes({}), true},
        {"URL types not a list", ScratchBundle::text(appId), true},
        {"same scheme", ScratchBundle::urlSchemes({appId, "other"}), true},
        {"differs in case", ScratchBundle::urlSchemes({"WX3D9E0A7C51B6F248"}), false},
        {"another app", ScratchBundle::urlSchemes({"wx0000000000000000", appId}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchBundle caseBundle{{{"CFBundleURLTypes", c.urlTypes}}};
        // Built after the case's bundle and with its own kit, so registrations from an earlier
        // case cannot be mistaken for this one's.
        testsupport::TestEnvironment caseEnvironment;
        auto& caseKit = caseEnvironment.shareKit;
        outcome = {};
        caseEnvironment.config().wechatLogin(appId, record());
        if (c.goesAhead) {
            // No answer yet is right here: the log-in is waiting for WeChat, as the next check
            // shows.
            EXPECT_EQ(outcome.calls, 0);
            EXPECT_TRUE(caseKit.pendingAuthorization());
            EXPECT_EQ(caseKit.registeredId(kits::ShareKit::Platform::Wechat), appId);
        } else {
            // Answered before wechatLogin returned; nothing registered or asked.
            EXPECT_EQ(outcome.calls, 1);
            EXPECT_EQ(outcome.message, "请检查配置信息");
            EXPECT_TRUE(outcome.failed);
            EXPECT_TRUE(caseKit.registrations().empty());
            EXPECT_FALSE(caseKit.pendingAuthorization());
        }
    }
}

TEST_F(WechatLoginTest, WithoutSiteIdNothingHappensAndNoAnswerComes) {
    ScratchBundle noSite{{{"QVSiteId", std::nullopt}}};
    service().wechatLogin(appId, record());
    // There is no answer to wait for, so the queue is drained to bring out anything the call may
    // have left there. A caller must not count on the completion when the site id is missing.
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_TRUE(kit.registrations().empty());
    EXPECT_FALSE(kit.pendingAuthorization());
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
}

TEST_F(WechatLoginTest, WithoutWechatInstalledTheLogInFails) {
    // Takes away the scheme SetUp added, which makes WeChat look as if it were not installed.
    ui::Application::shared().reset();
    service().wechatLogin(appId, record());
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(outcome.message, "微信登录失败");
    EXPECT_TRUE(outcome.failed);
    // The failed attempt must leave no authorization waiting in the kit.
    EXPECT_FALSE(kit.pendingAuthorization());
}
