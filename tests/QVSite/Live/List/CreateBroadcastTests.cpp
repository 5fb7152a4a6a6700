/*
 * Checks the way to a new broadcast: the permission check that reveals the create button, then the
 * two requests that build the room. The check loads the member's profile with the token and has
 * its phone validated, running beside the list without locking it. A tap on the button creates a
 * stream and then a chat room, and locks the screen meanwhile; the finished room goes to the
 * broadcast form. Each failing step is expected to stop the chain, show a text and leave the
 * button usable.
 */
#include "QVSite/Host/HostIntroController.h"
#include "QVSite/App/Hosts.h"
#include "QVSite/Live/List/CheckLivePermission.h"
#include "QVSite/Live/List/LiveListFixture.h"
#include "foundation/Console.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/Probe.h"

namespace QVSite {
namespace {

using PermissionTest = LiveListTest;
using CreateBroadcastTest = LiveListTest;

TEST_F(PermissionTest, TheButtonShowsOnlyForAProfileWithAValidatedPhone) {
    struct Case {
        const char* name;
        const char* token;     // in the keychain; "" for none
        const char* mobile;    // of the member's profile
        int validationStatus;  // 200: the fake's answer
        bool allowed;
        std::string reason;
        std::size_t validations;
    };
    // The rows follow the order of the check. Without a profile or a phone it stops before
    // validating, hence 0 validations; a phone that is turned down and a validation that fails
    // both cost one request but give different reasons.
    const Case cases[] = {
        {"allowed", "token-1001", "13800138000", 200, true, "", 1},
        {"not logged in", "", "13800138000", 200, false, profileFailedReason, 0},
        {"unknown token", "stale", "13800138000", 200, false, profileFailedReason, 0},
        {"no phone", "token-1001", "", 200, false, noPhoneReason, 0},
        {"phone not allowed", "token-1001", "13900000000", 200, false, notAllowedReason, 1},
        {"validation fails", "token-1001", "13800138000", 500, false, validationFailedReason, 1},
        {"validation refused", "token-1001", "13800138000", 429, false, validationFailedReason, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh platform whose profile carries this phone and an avatar address
        // that cannot be parsed.
        resetPlatform(c.mobile, "not a url");
        if (c.validationStatus != 200) {
            platform->reply(Hosts::apiHost, "GET", "/live/store/zhibo/validPhone", c.validationStatus, "{}");
        }
        // Not shown, so the screen starts no check of its own.
        auto controller = RecordingLiveController::create(siteId, memberId);
        environment.handTo(controller);

        std::optional<std::pair<bool, std::string>> answer;
        int calls = 0;
        // Marks where this check's requests begin, so earlier traffic is not counted.
        std::size_t before = platform->requestCount();
        foundation::Console::Capture console;
        checkLivePermission(environment.environment().images, c.token, controller,
                            [&](bool allowed, const std::string& reason) {
                                answer = {allowed, reason};
                                ++calls;
                            });
        // Tested right after the call as well as after the answer, because the check must never
        // lock the screen.
        EXPECT_EQ(controller->busyCount(), 0);
        ASSERT_TRUE(testsupport::waitFor([&] { return answer.has_value(); }));
        // Runs whatever is still queued, so a second call of the callback would be counted before
        // the next line expects exactly one.
        dispatch::MainQueue::shared().drain();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(answer->first, c.allowed);
        EXPECT_EQ(answer->second, c.reason);
        EXPECT_EQ(controller->busyCount(), 0);
        std::size_t validations = 0;
        auto requests = platform->requests();
        for (std::size_t i = before; i < requests.size(); ++i) {
            validations += requests[i].path == "/live/store/zhibo/validPhone";
            if (requests[i].path == "/club/apiv1/me") {
                // The token travels as a cookie, and just once.
                EXPECT_EQ(requests[i].cookies.count("access_token"), 1u);
            }
        }
        EXPECT_EQ(validations, c.validations);
        // The profile is stored as soon as it has loaded, even if the phone is then turned down.
        // Only a failed profile leaves the name empty and the phone unset.
        bool profiled = c.reason != profileFailedReason;
        EXPECT_EQ(controller->user->name, profiled ? "Me" : "");
        EXPECT_EQ(controller->user->phone, profiled ? std::optional<std::string>(c.mobile) : std::nullopt);
        EXPECT_FALSE(controller->user->avatarURL);  // "not a url" is no address
        // The member's phone number must not be written to the console in any of the cases.
        for (const auto& line : console.lines()) EXPECT_EQ(line.find("13800138000"), std::string::npos) << line;
    }
}

// The permission check runs beside the list and does not hold it: once the rooms are in,
// they open, refresh and go back however long the member's profile takes to come.
TEST_F(PermissionTest, ASlowCheckLeavesTheLoadedListToTheFinger) {
    live->addRoom(room("other_ended", "2002", 2));
    // The member's profile comes only when the test lets it (or when the platform goes).
    platform->hold(testsupport::FakePlatform::mobileHost(), "GET", "/club/apiv1/me");
    screen = std::make_shared<RecordingLiveController>(siteId, memberId);
    QVSite::AppScreenRouter::create(environment, environment.services())->routed(screen);
    navigation = ui::NavigationController::create(screen);
    window = showInWindow(navigation);
    // Waits until the list is complete while the profile request is still open, so the taps below
    // really happen during a running check.
    ASSERT_TRUE(testsupport::waitFor([&] {
        return screen->rooms.size() == 1 && !screen->refreshHeader()->isRefreshing() &&
               requestsTo("/club/apiv1/me") == 1;
    }));
    settle();
    EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
    EXPECT_TRUE(navigation->navigationBar()->isUserInteractionEnabled());
    EXPECT_TRUE(ui::Probe(window).tap(cards()[0]->titleLabel()));
    settle();
    EXPECT_EQ(screen->opened.size(), 1u);
    // With the profile let through, the check finishes and the button appears, which shows that it
    // was merely delayed.
    platform->releaseStalls();
    EXPECT_TRUE(testsupport::waitFor([&] { return !screen->createStreamButton()->isHidden(); }));
    EXPECT_TRUE(waitIdle());
}

TEST_F(PermissionTest, TheScreenChecksOnceWithTheKeychainToken) {
    open();
    EXPECT_FALSE(screen->createStreamButton()->isHidden());
    EXPECT_EQ(screen->user->phone, "13800138000");
    EXPECT_EQ(screen->user->name, "Me");
    EXPECT_EQ(screen->user->avatarURL->absoluteString(), "https://img.example/me.png");
    window->layoutIfNeeded();
    auto button = screen->createStreamButton()->frame();
    EXPECT_EQ(button.size, (ui::Size{70, 70}));
    // The button sits 15 points above the bottom edge.
    EXPECT_EQ(button.maxY(), screen->view()->bounds().height() - 15);
    // A refresh does not check again.
    screen->refreshHeader()->pull(60);
    screen->refreshHeader()->release();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(requestsTo("/club/apiv1/me"), 1u);
    // The first load and the refresh make two list requests, against a single profile request.
    EXPECT_EQ(requestsTo("/live/store/stream/list/all"), 2u);
}

TEST_F(CreateBroadcastTest, BuildsTheRoomOfTheNewBroadcast) {
    open();
    // Capturing has to start before the tap, or the lines written while the room is made would be
    // missed.
    foundation::Console::Capture console;
    ASSERT_TRUE(screen->createStreamButton()->tap());
    // The lock is taken within the tap itself, before any answer, so a second tap cannot start
    // another stream. It is released by the time the form is handed over.
    EXPECT_EQ(screen->busyCount(), 1);
    ASSERT_TRUE(testsupport::waitFor([&] { return !screen->forms.empty(); }));
    EXPECT_EQ(screen->busyCount(), 0);
    auto made = screen->forms[0];
    auto stored = live->rooms().front();
    // The room refers to the screen's own user object, so later changes to the profile reach the
    // host as well.
    EXPECT_EQ(made->host, screen->user);
    EXPECT_EQ(made->roomID, stored.roomId);
    EXPECT_FALSE(made->roomID.empty());
    EXPECT_EQ(made->siteId, siteId);
    EXPECT_EQ(made->streamName, testsupport::FakeLiveApi::streamName(1));
    EXPECT_EQ(made->pullURL, stored.pullUrl);
    EXPECT_EQ(made->pushURL, stored.pushUrl);
    EXPECT_EQ(made->status, 1);
    EXPECT_FALSE(made->sceneName);
    EXPECT_FALSE(made->introduce);
    EXPECT_FALSE(made->videoUrl);
    EXPECT_EQ(made->createdAt, std::optional<std::int64_t>(0));
    EXPECT_EQ(made->duration, std::optional<std::int64_t>(0));
    // The new room goes to the form alone; the loaded list does not gain it by itself.
    EXPECT_TRUE(screen->rooms.empty());
    EXPECT_EQ(stored.ownerId, memberId);
    // The push address carries the stream's signature: it never reaches the console in full.
    EXPECT_TRUE(console.contains("chatroom created"));
    // The start of the push address may be logged, but the part with the signature must be cut
    // off.
    EXPECT_TRUE(console.contains("pushURL++++++++++++rtmp://live.example/"));
    EXPECT_FALSE(console.contains("sign=secret"));
}

TEST_F(CreateBroadcastTest, TheNewRoomGoesToTheBroadcastFormPushedOnTheList) {
    open();
    ASSERT_TRUE(screen->createStreamButton()->tap());
    ASSERT_TRUE(testsupport::waitFor([&] { return !screen->forms.empty(); }));
    // The list's own hand-over, which the recording screen above stands in for.
    screen->QVLiveController::showBroadcastForm(screen->forms[0]);
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<QVSite::HostIntroController>(navigation->topViewController()));
}

TEST_F(CreateBroadcastTest, AFailingStepShowsItsTextAndANewTapStartsAgain) {
    struct Case {
        const char* name;
        const char* path;
        int status;
        std::string body;
        std::string text;  // "": the transport's own description
        std::size_t chatRoomRequests;
    };
    // A 400 shows the service's own text, or a general one if there is none; a 429 has a fixed
    // text, and a 500 or an unreadable body falls back to the transport's description. Answers
    // with status 200 are checked too: a path-like or 129-letter stream name, a missing push
    // address and an empty or mistyped room id are all refused. A failed stream means 0 chat room
    // requests, since the second step needs the first.
    const Case cases[] = {
        {"stream refused", "/live/store/stream/create", 400, R"({"msg":"今日直播次数已用完"})", "今日直播次数已用完",
         0},
        {"stream refused without a text", "/live/store/stream/create", 400, "{}", "操作失败", 0},
        {"stream server error", "/live/store/stream/create", 500, "{}", "", 0},
        {"stream name unsafe", "/live/store/stream/create", 200,
         R"({"pushUrl":"rtmp://a/b","RTMPPullUrl":"rtmp://a/c","streamName":"../../x"})", "操作失败", 0},
        {"stream name too long", "/live/store/stream/create", 200,
         R"({"pushUrl":"rtmp://a/b","RTMPPullUrl":"","streamName":")" + std::string(129, 'a') + "\"}", "操作失败", 0},
        {"no push address", "/live/store/stream/create", 200, R"({"RTMPPullUrl":"rtmp://a/c","streamName":"ok_1"})",
         "操作失败", 0},
        {"not JSON", "/live/store/stream/create", 200, "<html>", "", 0},
        {"chat room refused", "/live/store/chat/room/create", 429, "{}", "操作太频繁", 1},
        {"no chat room id", "/live/store/chat/room/create", 200, R"({"roomId":""})", "操作失败", 1},
        {"chat room id mistyped", "/live/store/chat/room/create", 200, R"({"roomId":12})", "操作失败", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetPlatform();
        screen = std::make_shared<RecordingLiveController>(siteId, memberId);
        environment.handTo(screen);
        navigation = ui::NavigationController::create(screen);
        window = showInWindow(navigation);
        ASSERT_TRUE(waitIdle());
        // Set after the list has loaded, so the creation step is the one that fails.
        platform->reply(Hosts::apiHost, "POST", c.path, c.status, c.body);
        ASSERT_TRUE(screen->createStreamButton()->tap());
        auto alert = waitForAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle(), "失败");
        if (c.text.empty()) {
            EXPECT_FALSE(alert->message().value_or("").empty());
        } else {
            EXPECT_EQ(alert->message(), c.text);
        }
        EXPECT_TRUE(screen->forms.empty());
        EXPECT_EQ(screen->busyCount(), 0);
        EXPECT_FALSE(screen->createStreamButton()->isHidden());
        std::size_t chatRooms = 0;
        // Adds 1 for each matching path, since a true comparison counts as 1.
        for (const auto& r : platform->requests()) chatRooms += r.path == "/live/store/chat/room/create";
        EXPECT_EQ(chatRooms, c.chatRoomRequests);
        alert->tapAction("确定");
        settle();
        // Working again, a new tap creates a new stream.
        testsupport::FakeLiveApi fresh{*platform};
        ASSERT_TRUE(screen->createStreamButton()->tap());
        ASSERT_TRUE(testsupport::waitFor([&] { return !screen->forms.empty(); }));
        EXPECT_EQ(screen->forms[0]->streamName, testsupport::FakeLiveApi::streamName(1));
        // The screen, its navigation and its window are let go before the next case resets the
        // platform they use.
        screen.reset();
        navigation.reset();
        window.reset();
    }
}

}  // namespace
}  // namespace QVSite
