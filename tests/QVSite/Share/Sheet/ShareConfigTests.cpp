/*
 * Checks how the share ids reach the share kit: a config request goes to a fake platform, the
 * reply is stored in the user defaults, and the ids for WeChat, Weibo and QQ are registered from
 * that reply or, platform by platform, from the bundle's entries. The fixture puts a scratch
 * bundle, a temporary home and the fakes in place before it builds the app environment. Tests
 * alter one of these by declaring another scratch bundle or platform over it. After a fetch the
 * registrations pass through the main queue, so that queue has to run before they can be read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "QVSite/Services/ConfigService.h"
#include "QVSite/App/Hosts.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "foundation/UserDefaults.h"
#include "kits/ShareKit.h"
#include "support/IoWait.h"
#include "support/ScopedStartObserver.h"
#include "support/ScratchBundle.h"
#include "support/ShareKitDriver.h"
#include "support/TemporaryHome.h"
#include "support/app/FakePlatform.h"
#include "support/app/FakeShareApi.h"
#include "support/app/TestEnvironment.h"

using namespace QVSite;
using Platform = kits::ShareKit::Platform;
using Registrations = std::vector<kits::ShareKit::Registration>;
using testsupport::ScratchBundle;

namespace {

// The three ids are repeated in builtIn, and the site id and token in the fixture's fake API, so a
// change here has to be made there too.
const ScratchBundle::Changes siteEntries = {{"QVSiteId", ScratchBundle::text("10007")},
                                            {"QVRequestToken", ScratchBundle::text("request-token")},
                                            {"QVShareWechatAppId", ScratchBundle::text("wx3d9e0a7c51b6f248")},
                                            {"QVShareWeiboAppKey", ScratchBundle::text("2906317486")},
                                            {"QVShareQQAppId", ScratchBundle::text("1739058264")}};
// Kept in the order WeChat, Weibo, QQ: whole vectors are compared, so the order of registration
// counts as well as the ids.
const Registrations builtIn = {
    {Platform::Wechat, "wx3d9e0a7c51b6f248"}, {Platform::Weibo, "2906317486"}, {Platform::QQ, "1739058264"}};

class ShareConfigTest : public testing::Test {
protected:
    // Fetches and waits for the registrations that follow.
    Registrations fetchAndRegister() {
        // The kit's list grows with each fetch of the same test, so only entries past this count
        // belong to this one. A second call starts at 3 and returns entries 3 to 5.
        const auto before = kit.registrations().size();
        service().fetchShareConfig();
        // Waits for all three platforms. With an id missing the count would not be reached, so
        // such a setup has to call registerSharePlatforms itself.
        EXPECT_TRUE(testsupport::waitFor([&] { return kit.registrations().size() >= before + 3; }));
        // Runs whatever is still queued, so a surplus registration would turn up as a fourth entry
        // and fail the caller's comparison.
        dispatch::MainQueue::shared().drain();
        auto registered = kit.registrations();
        return Registrations(registered.begin() + static_cast<std::ptrdiff_t>(before), registered.end());
    }

    ConfigService& service() { return environment.config(); }

    // Members are built from top to bottom and destroyed in reverse, so the bundle, the home and
    // the fakes exist before the environment and outlive it.
    testsupport::ScopedStartObserver started;
    testsupport::TemporaryHome home;
    ScratchBundle bundle{siteEntries, ScratchBundle::Base::empty};
    testsupport::FakePlatform platform;
    testsupport::FakeShareApi api{platform, "10007", "request-token"};
    testsupport::TestEnvironment environment;
    // Refers into environment and so has to be declared after it.
    testsupport::ShareKitDriver& kit = environment.shareKit;
};

}  // namespace

TEST_F(ShareConfigTest, ReplyIsKeptAndItsIdsRegistered) {
    // Without this the request would go to Hosts::apiHost, the host whose path the failure test
    // drops.
    service().apiConnection().setHost(Hosts::testApiHost);
    foundation::Console::Capture console;
    auto registered = fetchAndRegister();

    EXPECT_EQ(registered, (Registrations{{Platform::Wechat, "wx0123456789abcdef"},
                                         {Platform::Weibo, "1234567890"},
                                         {Platform::QQ, "1098765432"}}));
    auto requests = platform.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host, Hosts::testApiHost);
    // The site id follows the path as it is.
    EXPECT_EQ(requests[0].rawPath, "/app/config/share/10007");
    EXPECT_EQ(requests[0].query, "share=all");
    EXPECT_EQ(requests[0].header("X-APP-Request-Token"), "request-token");
    EXPECT_TRUE(requests[0].cookies.empty());
    auto stored = foundation::UserDefaults::standard().json(service().ShareInfo);
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["weibo_id"].string(), "1234567890");
    // The ids themselves stay out of the console.
    EXPECT_TRUE(console.contains("share id "));
    EXPECT_FALSE(console.contains("wx0123456789abcdef"));
}

TEST_F(ShareConfigTest, RepliesChooseIdsPerPlatform) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        Registrations expected;
    };
    // An id counts only if it is non-empty text at the top level of the reply; otherwise that
    // platform alone falls back to its bundle entry. In the first case the empty Weibo id gives
    // 2906317486 while the other two come from the reply. The status plays no part: a 500 with a
    // JSON object still supplies its QQ id.
    const Case cases[] = {
        {"empty Weibo id",
         200,
         R"({"weixin_id":"wx1111111111111111","weibo_id":"","qq_id":"2222222222"})",
         {{Platform::Wechat, "wx1111111111111111"}, {Platform::Weibo, "2906317486"}, {Platform::QQ, "2222222222"}}},
        {"ids nested under data", 200, R"({"data":{"weixin_id":"wx1111111111111111","qq_id":"2222222222"}})", builtIn},
        {"ids not text", 200, R"({"weixin_id":12,"weibo_id":null,"qq_id":["x"]})", builtIn},
        {"not an object", 200, R"(["wx1111111111111111"])", builtIn},
        {"error status with JSON",
         500,
         R"({"qq_id":"3333333333"})",
         {{Platform::Wechat, "wx3d9e0a7c51b6f248"}, {Platform::Weibo, "2906317486"}, {Platform::QQ, "3333333333"}}},
    };
    // The cases share one set of defaults, so a reply has to replace the stored one as a whole.
    // After the first case stored new ids, the nested reply of the second gives the built-in ones
    // again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        api.setReply(c.status, c.body);
        EXPECT_EQ(fetchAndRegister(), c.expected);
    }
}

TEST_F(ShareConfigTest, FailedFetchRegistersTheStoredOrBuiltInIds) {
    // First start without network: the built-in ids.
    platform.drop(Hosts::apiHost, "GET", testsupport::FakeShareApi::path("10007"));
    EXPECT_EQ(fetchAndRegister(), builtIn);
    EXPECT_FALSE(foundation::UserDefaults::standard().contains(service().ShareInfo));

    // A reply arrives once, then the platform answers nonsense and then nothing.
    testsupport::FakePlatform later;
    // Takes over from the fixture's platform, on which the path stays dropped.
    testsupport::FakeShareApi laterApi{later, "10007", "request-token"};
    auto fromReply = fetchAndRegister();
    laterApi.setReply(502, "<html>bad gateway</html>", "text/html");
    // The HTML body is not JSON, so the stored reply stays and its ids are registered again. A 502
    // with a JSON body would have replaced it, as the 500 case above shows.
    EXPECT_EQ(fetchAndRegister(), fromReply);
    later.drop(Hosts::apiHost, "GET", testsupport::FakeShareApi::path("10007"));
    EXPECT_EQ(fetchAndRegister(), fromReply);
    // Rules out that the comparisons above held only because all three fetches gave the built-in
    // ids.
    EXPECT_EQ(fromReply[0].id, "wx0123456789abcdef");
}

TEST_F(ShareConfigTest, WithoutRequestTokenNothingIsFetchedButIdsAreRegistered) {
    // Takes away this one entry and leaves the fixture's others, so the built-in ids can still be
    // registered.
    ScratchBundle noToken{{{"QVRequestToken", std::nullopt}}};
    EXPECT_EQ(fetchAndRegister(), builtIn);
    EXPECT_EQ(started.urls(), std::vector<std::string>{});
}

TEST_F(ShareConfigTest, WrongRequestTokenIsRefusedAndTheBuiltInIdsServe) {
    ScratchBundle wrongToken{{{"QVRequestToken", ScratchBundle::text("stale")}}};
    // The refusal is JSON, so it is kept; it names no ids.
    EXPECT_EQ(fetchAndRegister(), builtIn);
    EXPECT_EQ(platform.requestCount(), 1u);
}

TEST_F(ShareConfigTest, WithoutSiteIdNothingHappens) {
    // A missing site id stops more than a missing token does: there the ids were still registered,
    // here nothing is.
    ScratchBundle noSite{{{"QVSiteId", std::nullopt}}};
    service().fetchShareConfig();
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(started.urls(), std::vector<std::string>{});
    EXPECT_TRUE(kit.registrations().empty());
}

TEST_F(ShareConfigTest, PlatformWithNeitherStoredNorBuiltInIdIsLeftOut) {
    ScratchBundle partial{{{"QVShareWechatAppId", std::nullopt}, {"QVShareWeiboAppKey", std::nullopt}}};
    // Called directly, with no fetch before it. The ids are in the kit when the call returns, so
    // no drain is needed.
    service().registerSharePlatforms();
    EXPECT_EQ(kit.registrations(), (Registrations{{Platform::QQ, "1739058264"}}));
}

TEST_F(ShareConfigTest, RegistrationsWaitForTheMainQueue) {
    auto& defaults = foundation::UserDefaults::standard();
    service().fetchShareConfig();
    // The main queue does not run here: wait for the reply handler to store the reply, then
    // for the client's callback thread to be done with it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::ioTimeoutSeconds);
    // Polls by hand because testsupport::waitFor runs the main queue, which would let the
    // registrations through too early.
    while (!defaults.contains(service().ShareInfo) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // The loop also ends at the deadline, so reaching this line does not yet prove that the reply
    // was stored.
    ASSERT_TRUE(defaults.contains(service().ShareInfo));
    std::promise<void> handled;
    net::SimpleRequest probe;
    probe.url = std::string("https://") + Hosts::apiHost + "/settle";
    // Storing the reply is not the handler's last step. Once the callback of this second request
    // has run, the handler of the first is through and its registrations are queued.
    service().client().get(probe, [&](const net::SimpleReply&) { handled.set_value(); });
    ASSERT_EQ(handled.get_future().wait_for(std::chrono::duration<double>(testsupport::ioTimeoutSeconds)),
              std::future_status::ready);
    EXPECT_TRUE(kit.registrations().empty());

    // Now the main queue runs, and the three registrations held back until here arrive.
    EXPECT_TRUE(testsupport::waitFor([&] { return kit.registrations().size() == 3; }));
}
