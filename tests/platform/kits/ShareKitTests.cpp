#include <gtest/gtest.h>

#include <optional>

#include "dispatch/MainQueue.h"
#include "kits/ShareKit.h"
#include "ui/Application.h"

using kits::ShareKit;

namespace {

struct Answer {
    int successes = 0;
    int failures = 0;
    std::optional<foundation::Json> message;
    int errorCode = 0;
};

class ShareKitTest : public testing::Test {
protected:
    void SetUp() override {
        ShareKit::shared().reset();
        ui::Application::shared().reset();
        ui::Application::shared().addOpenableScheme(ShareKit::wechatScheme);
    }
    void TearDown() override {
        ShareKit::shared().reset();
        ui::Application::shared().reset();
    }
    void authorize(Answer& answer) {
        ShareKit::shared().wechatAuthorize(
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
};

}  // namespace

TEST_F(ShareKitTest, RegistrationsAreKeptInOrderAndTheLastIdPerPlatformCounts) {
    auto& kit = ShareKit::shared();
    kit.registerWechat("wx1");
    kit.registerWeibo("key");
    kit.registerQQ("qq");
    kit.registerWechat("wx2");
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
    ShareKit::shared().registerWechat("wxabc");
    Answer first, second;
    authorize(first);
    auto firstState = ShareKit::shared().pendingAuthorization()->state;
    authorize(second);
    auto secondState = ShareKit::shared().pendingAuthorization()->state;
    dispatch::MainQueue::shared().drain();
    EXPECT_NE(firstState, secondState);
    EXPECT_EQ(first.failures, 1);
    EXPECT_EQ(first.errorCode, ShareKit::errorSuperseded);

    // The first state is no longer accepted; the second one is, once.
    EXPECT_FALSE(ShareKit::shared().handleOpenURL("wxabc://oauth?code=c&state=" + firstState));
    EXPECT_TRUE(ShareKit::shared().handleOpenURL("WXABC://oauth?code=c%2B1&state=" + secondState));
    EXPECT_FALSE(ShareKit::shared().handleOpenURL("wxabc://oauth?code=c&state=" + secondState));
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(second.successes, 1);
    ASSERT_TRUE(second.message);
    EXPECT_EQ((*second.message)["code"].string(), "c+1");
}

TEST_F(ShareKitTest, OtherUrlsAreNotTheKits) {
    ShareKit::shared().registerWechat("wxabc");
    Answer answer;
    authorize(answer);
    auto state = ShareKit::shared().pendingAuthorization()->state;
    const std::vector<std::string> urls = {"https://www.example/oauth?code=c&state=" + state,
                                           "wxabc://pay?code=c&state=" + state, "wxabc://oauth?code=c", "not a url",
                                           ""};
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(ShareKit::shared().handleOpenURL(url));
    }
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(answer.successes + answer.failures, 0);
    EXPECT_TRUE(ShareKit::shared().pendingAuthorization());
}
