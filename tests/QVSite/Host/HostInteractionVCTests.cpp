/*
 * Drives the panel that lies over a host's broadcast and checks what reaches its message list and
 * its delegate. showPanel() builds the host, the room and the panel and hooks up a log that writes
 * delegate calls down as strings, so a test acts on the panel and then compares list lines and
 * logged calls. The messaging service is reset before each test, so nothing here has a working
 * sign-in. Alerts and sign-in results arrive through queued work, which is why tests settle or
 * wait before they look for them.
 */
#include <gtest/gtest.h>

#include "QVSite/Host/HostDelegateLog.h"
#include "QVSite/Host/HostInteractionVC.h"
#include "cloud/MessagingMessage.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "support/IoWait.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "support/app/FakeLiveApi.h"
#include "support/app/FakePlatform.h"
#include "support/app/TestEnvironment.h"
#include "ui/graphics/Image.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/ProgressHUD.h"
#include "ui/controllers/Screen.h"

using namespace QVSite;

namespace {

using DelegateLog = hosttest::HostDelegateLog;

// Builds a message as if it came from the room that showPanel() creates: the conversation id is
// that room's id, "r1".
cloud::MessagingMessage received(std::optional<nlohmann::json> attributes, std::optional<std::string> text,
                                 std::string sender) {
    cloud::MessagingMessage message;
    message.typed = true;
    message.attributes = std::move(attributes);
    message.text = std::move(text);
    message.clientId = std::move(sender);
    message.conversationId = "r1";
    return message;
}

struct HostInteractionVCTest : testsupport::UiTest {
    void SetUp() override {
        UiTest::SetUp();
        cloud::MessagingClient::reset();  // no service: the sign-in fails at once
    }

    // The host's id "1001" matters to the message test: an end notice counts when its sender has
    // this id. The fixture keeps the host, the log and the window in members, so they last until
    // the test ends.
    std::shared_ptr<HostInteractionVC> showPanel() {
        host = LiveUser::create("1001", "主播小王");
        auto room = LiveRoom::create("r1", host, "s1", "rtmp://pull", "live-7", 1, "rtmp://push", std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        auto panel = HostInteractionVC::create(room, host);
        environment.handTo(panel);
        panel->delegate = log;
        window = showInWindow(panel);
        return panel;
    }

    std::shared_ptr<LiveUser> host;
    std::shared_ptr<DelegateLog> log = std::make_shared<DelegateLog>();
    std::shared_ptr<ui::Window> window;
    // Members are built in this order and destroyed in reverse, so the capture is already running
    // when the environment is set up and is still there when the environment goes.
    foundation::Console::Capture console;
    testsupport::TestEnvironment environment;
};

TEST_F(HostInteractionVCTest, ReceivedMessagesBecomeLinesAndDelegateCallsByType) {
    using nlohmann::json;
    auto panel = showPanel();
    const std::string heart = "\xEF\xBF\xBC";  // the like picture's place in the text
    // One message and its expected effect. An empty calls list is a check too: the delegate must
    // not have been called.
    struct Case {
        std::optional<json> attributes;
        std::optional<std::string> text;
        std::string sender;
        std::string line;  // empty: no line
        std::vector<std::string> calls;
    };
    // The nickname is taken as JSON rather than as a string, so that a row can send one of the
    // wrong type, such as the number 7.
    auto typed = [](const char* type, std::optional<json> nickname = std::nullopt) {
        json attributes = {{"Live_Message_Type_KEY", type}};
        if (nickname) attributes["Live_Message_Sender_Nickname"] = *nickname;
        return attributes;
    };
    // Types "1" to "5" are chat, like, entering, leaving and end. A nickname that is absent or not
    // a string falls back to the sender's id, as in "用户 2002 : hi". The nickname "游客" still gets
    // its line, but the delegate is given no id even though the sender is 2004. An entering
    // message with an empty sender gets a line and no call. A type sent as the number 1 is not the
    // string "1", so it is dropped like an unknown type.
    const Case cases[] = {
        {typed("1", "小明"), "你好 <b>", "2002", "小明: 你好 <b>", {}},
        {typed("1", "小明"), std::nullopt, "2002", "小明: 该消息暂不支持显示", {}},
        {typed("1"), "hi", "2002", "用户 2002 : hi", {}},
        {typed("1", 7), "hi", "2002", "用户 2002 : hi", {}},
        {typed("2", "小红"), std::nullopt, "2003", "小红: 我点了赞 " + heart, {}},
        {typed("3", "游客"), std::nullopt, "2004", "游客: 进入了直播间 ", {"add (none)"}},
        {typed("3", "小明"), std::nullopt, "2002", "小明: 进入了直播间 ", {"add 2002"}},
        {typed("3", "无名"), std::nullopt, "", "无名: 进入了直播间 ", {}},
        {typed("4", "小明"), std::nullopt, "2002", "小明: 离开了直播间 ", {"remove 2002"}},
        {typed("4", "游客"), std::nullopt, "2004", "游客: 离开了直播间 ", {"remove (none)"}},
        // The end notice counts only from the host's own account.
        {typed("5", "主播小王"), std::nullopt, "2002", "", {}},
        {typed("5", "主播小王"), std::nullopt, "1001", "主播: 结束了直播 ", {"terminateLive"}},
        {json{{"Live_Message_Type_KEY", 1}}, "hi", "2002", "", {}},
        {std::nullopt, "hi", "2002", "", {}},
        {typed("6", "小明"), "hi", "2002", "", {}},
        {typed("10", "小明"), "hi", "2002", "", {}},
        {typed("", "小明"), "hi", "2002", "", {}},
    };
    for (const auto& c : cases) {
        // The panel is the same for all rows and its list keeps growing, so each row is measured
        // against the size just before it.
        const auto before = panel->messageTableView->messages().size();
        log->calls.clear();
        panel->dispatchHostMessage(received(c.attributes, c.text, c.sender));
        const auto& lines = panel->messageTableView->messages();
        const std::string what = c.attributes ? c.attributes->dump() : "no attributes";
        if (c.line.empty()) {
            EXPECT_EQ(lines.size(), before) << what;
        } else {
            // Stops the test if no line was added, since back() on an empty list is undefined.
            ASSERT_EQ(lines.size(), before + 1) << what;
            EXPECT_EQ(lines.back().string(), c.line) << what;
        }
        EXPECT_EQ(log->calls, c.calls) << what;
    }
    // The end notice's alert comes later on the main queue, after the delegate was asked.
    settle();
    // Two end notices were sent, but one alert is expected: the notice from 2002 must not raise
    // its own.
    auto alerts = ui::Probe(window).alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "直播已结束");
    EXPECT_EQ(alerts[0].actionTitles, (std::vector<std::string>{"确定"}));
}

TEST_F(HostInteractionVCTest, TheRoundButtonsSitBottomRightAndOnlyAskTheDelegate) {
    auto panel = showPanel();
    window->layoutIfNeeded();
    const auto size = ui::Screen::main().bounds().size;
    const double W = size.width, H = size.height;
    EXPECT_EQ(panel->view()->backgroundColor(), ui::Color::clear());
    // The buttons are 40 points wide. On a screen 375 wide, close spans 325 to 365, share 265 to
    // 305 and switch 215 to 255, which leaves 10 points at the edge, then gaps of 20 and 10.
    EXPECT_EQ(panel->closeLiveButton()->frame(), (ui::Rect{W - 50, H - 50, 40, 40}));
    EXPECT_EQ(panel->shareButton()->frame(), (ui::Rect{W - 110, H - 50, 40, 40}));
    EXPECT_EQ(panel->switchCameraButton()->frame(), (ui::Rect{W - 160, H - 50, 40, 40}));
    EXPECT_EQ(panel->messageTableView->frame(), (ui::Rect{15, 20, 225, H - 40}));
    for (const auto& button : {panel->closeLiveButton(), panel->shareButton(), panel->switchCameraButton()}) {
        EXPECT_TRUE(button->clipsToBounds());
        // Half of the 40 point side makes the button a circle, and clipping keeps its picture
        // inside that circle.
        EXPECT_EQ(button->layer().cornerRadius, 20);
        EXPECT_TRUE(button->imageForState(ui::ControlStateNormal));
    }

    ui::Probe probe(window);
    ASSERT_TRUE(probe.tap(panel->closeLiveButton()));
    ASSERT_TRUE(probe.tap(panel->shareButton()));
    ASSERT_TRUE(probe.tap(panel->switchCameraButton()));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"terminateLive", "shareLive", "switchCamera"}));

    // Gives up the fixture's hold on the log. Taps made after that must still land and must not
    // bring up an alert in place of the call.
    log.reset();
    for (const auto& button : {panel->closeLiveButton(), panel->shareButton(), panel->switchCameraButton()}) {
        EXPECT_TRUE(probe.tap(button));
    }
    EXPECT_TRUE(probe.alerts().empty());
}

TEST_F(HostInteractionVCTest, WithoutASignInTheEndSendsNothing) {
    auto panel = showPanel();
    // Waits until the sign-in has really failed. Without this the next check could pass merely
    // because the sign-in was still under way.
    ASSERT_TRUE(testsupport::waitFor([&] { return console.contains("not configured"); }));
    EXPECT_FALSE(panel->conversation());
    // The failed sign-in is on the list; the end adds nothing to it.
    const auto lines = panel->messageTableView->messages().size();
    panel->sendLeaveMessageMethod();
    // Runs what the call may have queued, so that a late line or progress display would be seen by
    // the checks below.
    settle();
    EXPECT_EQ(panel->messageTableView->messages().size(), lines);
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));
    EXPECT_FALSE(console.contains("退出"));
}

TEST_F(HostInteractionVCTest, AHostWithoutANameTakesTheProfilesNickname) {
    testsupport::TemporaryHome home;
    testsupport::FakePlatform platform;
    testsupport::FakeLiveApi live{platform};
    live.addMember({"1001", "主播小王", "", "", ""});
    // This profile answers with an id and no nickname, and the user's name is then expected to be
    // an empty string rather than unset.
    platform.reply(testsupport::FakePlatform::mobileHost(), "GET", "/club/apiv1/users/1002", 200, R"({"id":"1002"})");
    struct Case {
        std::string id;
        std::string name;
    };
    for (const Case& c : {Case{"1001", "主播小王"}, Case{"1002", ""}}) {
        auto user = LiveUser::create(c.id, std::nullopt);
        auto room = LiveRoom::create("r1", user, "s1", "", "live-7", 1, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt);
        auto panel = HostInteractionVC::create(room, user);
        environment.handTo(panel);
        // Waits for any value, not for a non-empty one: the name of 1002 ends up as "", so a wait
        // for text would run out.
        ASSERT_TRUE(testsupport::waitFor([&] { return user->name.has_value(); })) << c.id;
        EXPECT_EQ(*user->name, c.name);
    }
}

}  // namespace
