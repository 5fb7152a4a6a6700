/*
 * Plays both sides of the kit's two request flows, authorisation and sharing, inside one process.
 * Tests start a request with callbacks that count into a local struct, drain the main queue so
 * that posted work runs, then read the counters and the URLs that the shared application recorded.
 * The other app's reply is either a callback URL given to the kit or an answer given to the
 * driver. The usual order is register, request, drain, answer, drain; reading the counters before
 * a drain could miss a callback. The application is shared by the process, so the fixture resets
 * it around its tests.
 */
#include <gtest/gtest.h>

#include <optional>

#include "dispatch/MainQueue.h"
#include "kits/ShareKit.h"
#include "support/ShareKitDriver.h"
#include "ui/controllers/Application.h"

using kits::ShareKit;

namespace {

// Counts rather than flags, so a handler called twice, or both handlers called, would show. An
// errorCode of 0 means that no failure was reported.
struct Answer {
    int successes = 0;
    int failures = 0;
    std::optional<foundation::Json> message;
    int errorCode = 0;
};

class ShareKitTest : public testing::Test {
protected:
    void SetUp() override {
        ui::Application::shared().reset();
        ui::Application::shared().addOpenableScheme(ShareKit::wechatScheme);
    }
    void TearDown() override { ui::Application::shared().reset(); }
    // The callbacks hold the answer by reference, so it must outlive the drain that runs them.
    // Nothing is drained here, which lets a test look at the pending state or start a second
    // request first.
    void authorize(Answer& answer) {
        kit.wechatAuthorize(
            "snsapi_userinfo",
            [&answer](std::optional<foundation::Json> message) {
                ++answer.successes;
                answer.message = std::move(message);
            },
            [&answer](foundation::Json, ShareKit::Error error) {
                ++answer.failures;
                answer.errorCode = error.code;
            });
    }

    testsupport::ShareKitDriver kit;
};

}  // namespace

TEST_F(ShareKitTest, RegistrationsAreKeptInOrderAndTheLastIdPerPlatformCounts) {
    kit.registerWechat("wx1");
    kit.registerWeibo("key");
    kit.registerQQ("qq");
    kit.registerWechat("wx2");
    // Both Wechat entries stay in the list, giving 4 registrations for 3 platforms, while the
    // lookup returns the later "wx2".
    EXPECT_EQ(kit.registrations().size(), 4u);
    EXPECT_EQ(kit.registeredId(ShareKit::Platform::Wechat), "wx2");
    EXPECT_EQ(kit.registeredId(ShareKit::Platform::Weibo), "key");
    EXPECT_EQ(kit.registeredId(ShareKit::Platform::QQ), "qq");
}

TEST_F(ShareKitTest, AuthorisationWithoutRegisteredIdFails) {
    Answer answer;
    authorize(answer);
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(answer.failures, 1);
    EXPECT_EQ(answer.errorCode, ShareKit::errorNotRegistered);
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
}

TEST_F(ShareKitTest, NewerAuthorisationFailsThePendingOne) {
    kit.registerWechat("wxabc");
    Answer first, second;
    authorize(first);
    // Taken before the second request, which replaces the pending authorisation together with its
    // state.
    auto firstState = kit.pendingAuthorization()->state;
    authorize(second);
    auto secondState = kit.pendingAuthorization()->state;
    dispatch::MainQueue::shared().drain();
    EXPECT_NE(firstState, secondState);
    EXPECT_EQ(first.failures, 1);
    EXPECT_EQ(first.errorCode, ShareKit::errorSuperseded);

    // The first state is no longer accepted; the second one is, once.
    EXPECT_FALSE(kit.handleOpenURL("wxabc://oauth?code=c&state=" + firstState));
    // The scheme matches the registered id whatever its case, and %2B is decoded, so the code
    // arrives as "c+1". This success uses up the pending authorisation, which is why the same
    // state is refused on the next call.
    EXPECT_TRUE(kit.handleOpenURL("WXABC://oauth?code=c%2B1&state=" + secondState));
    EXPECT_FALSE(kit.handleOpenURL("wxabc://oauth?code=c&state=" + secondState));
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(second.successes, 1);
    ASSERT_TRUE(second.message);
    EXPECT_EQ((*second.message)["code"].string(), "c+1");
}

TEST_F(ShareKitTest, OtherUrlsAreNotTheKits) {
    kit.registerWechat("wxabc");
    Answer answer;
    authorize(answer);
    auto state = kit.pendingAuthorization()->state;
    // Each URL misses one condition: another scheme, "pay" in place of "oauth", no state, no URL
    // syntax, and no text at all. The first two carry the right state, so the state alone is not
    // enough.
    const std::vector<std::string> urls = {"https://www.example/oauth?code=c&state=" + state,
                                           "wxabc://pay?code=c&state=" + state, "wxabc://oauth?code=c", "not a url",
                                           ""};
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(kit.handleOpenURL(url));
    }
    dispatch::MainQueue::shared().drain();
    // A refused URL calls neither handler and leaves the request pending, so the real answer can
    // still arrive later.
    EXPECT_EQ(answer.successes + answer.failures, 0);
    EXPECT_TRUE(kit.pendingAuthorization());
}

TEST_F(ShareKitTest, AKitGoneBeforeItsRequestIsOpenedOpensNothing) {
    Answer answer;
    {
        // A driver of its own instead of the fixture's kit, because it has to be destroyed while
        // its request is still queued. The answer lives outside the block, so a late callback
        // would be counted rather than write to a dead object.
        testsupport::ShareKitDriver gone;
        gone.registerWechat("wxabc");
        gone.wechatAuthorize(
            "snsapi_userinfo", [&answer](std::optional<foundation::Json>) { ++answer.successes; },
            [&answer](foundation::Json, ShareKit::Error) { ++answer.failures; });
    }
    dispatch::MainQueue::shared().drain();
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
    EXPECT_EQ(answer.successes + answer.failures, 0);
}

namespace {

// Both share handlers receive the message, so the title tells which share was answered when
// several are started.
struct ShareOutcome {
    int successes = 0;
    int failures = 0;
    int errorCode = 0;
    std::string sharedTitle;
};

using Target = ShareKit::ShareTarget;

// The outcome is captured by reference and must live until the queue has been drained. The message
// URL has a query of its own, which a test later expects back unchanged from the pending share.
void startShare(ShareKit& kit, Target target, ShareOutcome& outcome, const std::string& title = "标题") {
    ShareKit::ShareMessage message{title, "描述", "https://s.example/page?a=1&b=2", {0xff, 0xd8, 0xff}};
    auto success = [&outcome](const ShareKit::ShareMessage& shared) {
        ++outcome.successes;
        outcome.sharedTitle = shared.title;
    };
    auto failure = [&outcome](const ShareKit::ShareMessage& shared, ShareKit::Error error) {
        ++outcome.failures;
        outcome.errorCode = error.code;
        outcome.sharedTitle = shared.title;
    };
    switch (target) {
        case Target::WechatSession:
            kit.shareToWechatSession(message, success, failure);
            break;
        case Target::WechatTimeline:
            kit.shareToWechatTimeline(message, success, failure);
            break;
        case Target::Weibo:
            kit.shareToWeibo(message, success, failure);
            break;
        case Target::QQFriend:
            kit.shareToQQFriend(message, success, failure);
            break;
        case Target::QZone:
            kit.shareToQZone(message, success, failure);
            break;
    }
}

// Only the beginning of the opened URL is compared, so the table does not depend on how the
// message itself is encoded behind it.
struct TargetCase {
    Target target;
    const char* openedPrefix;
};

class ShareTargets : public ShareKitTest, public testing::WithParamInterface<TargetCase> {
protected:
    void SetUp() override {
        // The base SetUp resets the application, so it has to run before the installed app is set
        // below. The ids registered here reappear in the prefixes of the table.
        ShareKitTest::SetUp();
        kit.registerWechat("wxabc");
        kit.registerWeibo("wb123");
        kit.registerQQ("qq456");
        kit.setAppInstalled(GetParam().target, true);
    }
};

}  // namespace

TEST_P(ShareTargets, TheTargetAppOpensAndItsAnswerReachesOneHandler) {
    const auto target = GetParam().target;
    // All three answers run on the same kit, so each round also shows that an answered share makes
    // room for the next.
    for (auto answer :
         {ShareKit::ShareAnswer::Success, ShareKit::ShareAnswer::Cancel, ShareKit::ShareAnswer::Failure}) {
        ShareOutcome outcome;
        startShare(kit, target, outcome);
        dispatch::MainQueue::shared().drain();
        ASSERT_FALSE(ui::Application::shared().openedURLs().empty());
        // The opened URLs pile up over the rounds, so the one from this round is the last.
        EXPECT_TRUE(ui::Application::shared().openedURLs().back().starts_with(GetParam().openedPrefix))
            << ui::Application::shared().openedURLs().back();
        // Read before answering, because the answer ends the pending share.
        auto pending = kit.pendingShare();
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->target, target);
        EXPECT_EQ(pending->message.url, "https://s.example/page?a=1&b=2");
        EXPECT_EQ(pending->message.thumbnail.size(), 3u);

        ASSERT_TRUE(kit.answerPendingShare(answer));
        EXPECT_FALSE(kit.answerPendingShare(answer));  // answered once only
        dispatch::MainQueue::shared().drain();
        const bool succeeded = answer == ShareKit::ShareAnswer::Success;
        EXPECT_EQ(outcome.successes, succeeded ? 1 : 0);
        EXPECT_EQ(outcome.failures, succeeded ? 0 : 1);
        // A success leaves errorCode at its initial 0, so 0 is the expected value there.
        const int expectedCode = answer == ShareKit::ShareAnswer::Cancel    ? ShareKit::errorCancelled
                                 : answer == ShareKit::ShareAnswer::Failure ? ShareKit::errorShareFailed
                                                                            : 0;
        EXPECT_EQ(outcome.errorCode, expectedCode);
        EXPECT_EQ(outcome.sharedTitle, "标题");
    }
    // One entry per round: cancelled and failed shares are listed like the successful one.
    EXPECT_EQ(kit.sharedMessages().size(), 3u);
}

TEST_P(ShareTargets, WithoutTheAppTheShareFailsAtOnce) {
    // Undoes the installation made in SetUp while the id stays registered, so the missing app is
    // the only reason to fail.
    kit.setAppInstalled(GetParam().target, false);
    ShareOutcome outcome;
    startShare(kit, GetParam().target, outcome);
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.errorCode, ShareKit::errorAppUnavailable);
    EXPECT_FALSE(kit.pendingShare());
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
}

// The two Wechat targets share scheme and id and differ only in the scene value, and the two QQ
// targets differ only in the end of the path, so those prefixes must reach that far to tell them
// apart.
INSTANTIATE_TEST_SUITE_P(Table, ShareTargets,
                         testing::Values(TargetCase{Target::WechatSession, "weixin://app/wxabc/sendreq/?scene=session"},
                                         TargetCase{Target::WechatTimeline,
                                                    "weixin://app/wxabc/sendreq/?scene=timeline"},
                                         TargetCase{Target::Weibo, "sinaweibo://app/wb123/"},
                                         TargetCase{Target::QQFriend, "mqqapi://app/qq456/share/to_fri"},
                                         TargetCase{Target::QZone, "mqqapi://app/qq456/share/to_qzone"}));

TEST_F(ShareKitTest, ShareWithoutRegistrationFailsAndANewerShareFailsThePendingOne) {
    // With the app installed, the missing id is the only thing that can make this share fail.
    kit.setAppInstalled(Target::Weibo, true);
    ShareOutcome unregistered;
    startShare(kit, Target::Weibo, unregistered);
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(unregistered.errorCode, ShareKit::errorNotRegistered);
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());

    // Wechat needs no setAppInstalled call here, since the fixture has already made its scheme
    // openable.
    kit.registerWechat("wxabc");
    ShareOutcome first, second;
    startShare(kit, Target::WechatSession, first, "first");
    // Started before any drain, so it replaces the first share while that one is still pending.
    // The different titles prove that each handler gets its own message back.
    startShare(kit, Target::WechatTimeline, second, "second");
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(first.errorCode, ShareKit::errorSuperseded);
    EXPECT_EQ(first.sharedTitle, "first");
    ASSERT_TRUE(kit.answerPendingShare(ShareKit::ShareAnswer::Success));
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(second.successes, 1);
    EXPECT_EQ(second.sharedTitle, "second");
}
