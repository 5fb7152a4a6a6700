/*
 * Tests the form a host fills in before going live: the limits on title and introduction, the
 * growing text views, the default title, and the begin button that sends the scene and then pushes
 * the broadcast screen. The fixture puts the form on a navigation stack above a plain root and
 * answers requests from a fake platform. Tests that need to act while a request is pending call
 * gateSceneReply() before tapping, wait until the request has arrived, and then let the answer
 * through with open(). The outcome is read from the navigation stack and from the recorded
 * requests.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "QVSite/Host/HostIntroController.h"
#include "QVSite/Host/HostViewController.h"
#include "QVSite/App/Hosts.h"
#include "dispatch/MainQueue.h"
#include "support/IoWait.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "support/app/FakePlatform.h"
#include "support/app/TestEnvironment.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Window.h"

using namespace QVSite;

namespace {

const char* const scenePath = "/live/store/stream/scene/config";

// Joins the piece to itself the given number of times; zero gives an empty string.
std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

struct HostIntroControllerTest : testsupport::UiTest {
    void SetUp() override {
        UiTest::SetUp();
        user = LiveUser::create("m1", "小明");
        // No push address: a pushed broadcast screen does not reach for a server.
        room = LiveRoom::create("r1", user, "s1", "rtmp://pull", "live-7", 1, std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt, std::nullopt);
        form = HostIntroController::create("s1", "live-7", user, room);
        environment.handTo(form);
        root = recorder("root");
        navigation = ui::NavigationController::create(root);
        window = showInWindow(navigation);
        // The form goes on top of the root without animation, so a pop leaves exactly one
        // controller on the stack.
        navigation->pushViewController(form, false);
        settle();
    }

    // Holds the scene reply until `open` is called.
    void gateSceneReply(int status = 200) {
        // The handler holds its own copy of the shared future and of the status, so it does not
        // reach back into the fixture when a request comes in. It blocks in wait() until the
        // promise is fulfilled.
        platform.route(Hosts::apiHost, "POST", scenePath, [gate = gate, status](auto&, testsupport::FakeReply& reply) {
            gate.wait();
            reply.status = status;
            reply.body = status == 200 ? "{}" : R"({"msg":"不行"})";
        });
    }
    // May be called once in a test; a second set_value() on the same promise throws.
    void open() { release.set_value(); }

    // Counts by path alone, so requests to other paths do not disturb the numbers the tests
    // compare.
    size_t sceneRequests() const {
        size_t n = 0;
        for (const auto& request : platform.requests()) n += request.path == scenePath;
        return n;
    }

    bool tapBegin() const { return ui::Probe(window).tapText("开始直播"); }

    testsupport::TemporaryHome home;
    testsupport::TestEnvironment environment;
    testsupport::FakePlatform platform;
    // Declared after the platform and therefore destroyed before it. A promise that goes away
    // without a value still makes its future ready, so a handler left waiting by a test that
    // stopped before open() is woken before the platform is torn down.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::shared_ptr<LiveUser> user;
    std::shared_ptr<LiveRoom> room;
    std::shared_ptr<HostIntroController> form;
    std::shared_ptr<testsupport::Recorder> root;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

TEST_F(HostIntroControllerTest, LimitsRefuseCutOrAllowAChange) {
    const std::string emoji = "😀";  // two UTF-16 units, one character
    // The range is a start and a length in the old text. The after text is what the view holds
    // once the form has answered, not what it would hold after an allowed edit.
    struct Case {
        const char* name;
        bool title;
        std::string text;
        ui::TextRange range;
        std::string replacement;
        bool allowed;
        std::string after;
        std::string counter;  // empty: not updated
    };
    // What counts is where the replacement would end, not the length of the whole text: 10
    // characters at 3 end at 13 and pass although the result has 35, while 10 at 25 end at 35 and
    // are cut. The cut part is appended to the old text, so 28 letters take "01" even when the
    // paste was aimed at 25. A full title refuses without touching its counter, whereas a full
    // introduction writes "500/500". The cut has room for 30 UTF-16 units but the counter shows
    // characters: 28 letters and one emoji fill 30 units and read "29/30".
    const Case cases[] = {
        {"31st at the end", true, repeat("a", 30), {30, 0}, "b", false, repeat("a", 30), ""},
        {"backspace at the end", true, repeat("a", 30), {29, 1}, "", true, repeat("a", 30), ""},
        {"deletion from 30 on", true, repeat("a", 31), {30, 1}, "", false, repeat("a", 31), ""},
        {"paste cut at the end",
         true,
         repeat("a", 25),
         {25, 0},
         "0123456789",
         false,
         repeat("a", 25) + "01234",
         "30/30"},
        {"paste in the middle lands at the end",
         true,
         repeat("a", 28),
         {25, 0},
         "0123456789",
         false,
         repeat("a", 28) + "01",
         "30/30"},
        {"paste in the middle within the limit",
         true,
         repeat("a", 25),
         {3, 0},
         "0123456789",
         true,
         repeat("a", 25),
         ""},
        {"insert before the end may pass the limit", true, repeat("a", 30), {5, 0}, "b", true, repeat("a", 30), ""},
        {"one emoji fits", true, repeat("a", 29), {29, 0}, emoji, true, repeat("a", 29), ""},
        {"the cut never halves an emoji",
         true,
         repeat("a", 29),
         {29, 0},
         emoji + emoji,
         false,
         repeat("a", 29),
         "29/30"},
        {"the cut keeps a whole emoji",
         true,
         repeat("a", 28),
         {28, 0},
         emoji + emoji + "b",
         false,
         repeat("a", 28) + emoji,
         "29/30"},
        {"introduction full", false, repeat("a", 500), {500, 0}, "b", false, repeat("a", 500), "500/500"},
        {"introduction range past 500", false, repeat("a", 501), {499, 2}, "", false, repeat("a", 501), ""},
        {"introduction paste cut", false, repeat("a", 498), {498, 0}, "xyz", false, repeat("a", 498) + "xy", "500/500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = c.title ? form->titleTextView : form->introTextView;
        auto counter = c.title ? form->titleTextNumber() : form->introTextNumber();
        view->setText(c.text);
        // Blanked so that an empty counter afterwards proves the form did not write to it.
        counter->setText("");
        // The form is asked directly, without typing, so an allowed change is not carried out and
        // the view keeps its old text.
        EXPECT_EQ(form->shouldChangeTextInRange(*view, c.range, c.replacement), c.allowed);
        EXPECT_EQ(view->text(), c.after);
        EXPECT_EQ(counter->text(), c.counter);
    }
}

TEST_F(HostIntroControllerTest, TypingCountsCharactersAndTogglesOnlyItsOwnPlaceholder) {
    ASSERT_TRUE(form->titleTextView->becomeFirstResponder());
    // The thumb with its skin tone is several code points but one character, so together with the
    // letter it counts as 2.
    EXPECT_TRUE(form->titleTextView->type("👍🏽a"));
    EXPECT_EQ(form->titleTextNumber()->text(), "2/30");
    EXPECT_TRUE(form->placeHolderlabel1()->isHidden());
    EXPECT_FALSE(form->placeHolderlabel2()->isHidden());
    while (!form->titleTextView->text().empty()) form->titleTextView->deleteBackward();
    EXPECT_EQ(form->titleTextNumber()->text(), "0/30");
    EXPECT_FALSE(form->placeHolderlabel1()->isHidden());

    // Fills the title to its limit, so that a typed letter is refused through the view's own input
    // path and not just by a direct call.
    form->titleTextView->setText(repeat("a", 30));
    EXPECT_FALSE(form->titleTextView->type("b"));
    EXPECT_EQ(form->titleTextView->text(), repeat("a", 30));
}

TEST_F(HostIntroControllerTest, TextViewsGrowToTheirCapsAndShrinkBack) {
    struct Case {
        std::shared_ptr<ui::TextView> view;
        double cap;
        std::string longText;
    };
    // The texts are long enough to reach the height caps yet within the length limits: 3 x 10 = 30
    // characters for the title and 7 x 60 = 420 for the introduction.
    const Case cases[] = {{form->titleTextView, 55, repeat("长标题", 10)},
                          {form->introTextView, 75, repeat("很长的介绍内容", 60)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cap);
        EXPECT_EQ(c.view->frame().size.height, 36);
        c.view->setText(c.longText);
        // The form is told of the change by hand, and the new height can be read from the frame
        // once layout has run.
        form->textViewDidChange(*c.view);
        form->view()->layoutIfNeeded();
        EXPECT_EQ(c.view->frame().size.height, c.cap);
        c.view->setText("短");
        form->textViewDidChange(*c.view);
        form->view()->layoutIfNeeded();
        EXPECT_LT(c.view->frame().size.height, c.cap);
        EXPECT_GT(c.view->frame().size.height, 0);
    }
}

TEST(HostIntroDefaultTitleTest, NamesTheHostOrTheEndOfTheirNumber) {
    struct Case {
        std::optional<std::string> name, phone;
        std::string title;
    };
    // A name that is set wins over the phone number even when it is empty. Without a name the last
    // four digits are used, 5678 here, and a number shorter than four digits adds nothing.
    const Case cases[] = {
        {"小明", "13812345678", "主播小明的直播活动"},       {"", "13812345678", "主播的直播活动"},
        {std::nullopt, "13812345678", "主播5678的直播活动"}, {std::nullopt, "123", "主播的直播活动"},
        {std::nullopt, std::nullopt, "主播的直播活动"},
    };
    for (const auto& c : cases) {
        auto user = LiveUser::create("m1", c.name, std::nullopt, nullptr, c.phone);
        EXPECT_EQ(HostIntroController::defaultTitle(*user), c.title);
    }
}

TEST_F(HostIntroControllerTest, BeginSendsTheSceneOnceAndPushesTheBroadcastWhenAccepted) {
    gateSceneReply();
    // Spaces count as a title: they are sent as they stand and are not replaced by the default
    // one.
    form->titleTextView->setText("   ");
    ASSERT_TRUE(tapBegin());
    // The request has to have reached the platform before the extra taps, or they would not be
    // testing a pending one.
    ASSERT_TRUE(testsupport::waitFor([&] { return sceneRequests() == 1; }));
    EXPECT_TRUE(form->isBeginning());
    // Taps while the request is on its way are ignored.
    ASSERT_TRUE(tapBegin());
    ASSERT_TRUE(tapBegin());
    open();
    ASSERT_TRUE(testsupport::waitFor([&] { return navigation->topViewController() != form; }));
    auto screen = std::dynamic_pointer_cast<HostViewController>(navigation->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->liveTitle, "   ");
    EXPECT_EQ(screen->streamName, "live-7");
    EXPECT_EQ(screen->siteId, "s1");
    EXPECT_EQ(screen->room, room);
    EXPECT_EQ(sceneRequests(), 1u);
    auto sent = platform.requests().front();
    EXPECT_EQ(sent.scheme, "http");
    // The whole form is compared, so an additional field would fail here. An empty introduction is
    // still sent.
    EXPECT_EQ(sent.form, (std::multimap<std::string, std::string>{
                             {"introduce", ""}, {"sceneName", "   "}, {"siteId", "s1"}, {"streamName", "live-7"}}));
    // An accepted scene leaves the room object itself without a scene name.
    EXPECT_FALSE(room->sceneName);
}

TEST_F(HostIntroControllerTest, ARefusedSceneChangesNothingAndMayBeSentAgain) {
    platform.reply(Hosts::apiHost, "POST", scenePath, 400, R"({"msg":"不行"})");
    form->titleTextView->setText("标题");
    form->introTextView->setText("介绍");
    ASSERT_TRUE(tapBegin());
    ASSERT_TRUE(testsupport::waitFor([&] { return !form->isBeginning(); }));
    ASSERT_TRUE(tapBegin());
    // Both conditions are needed: the second request is recorded before its answer has been
    // handled, and the checks below are about the state after the refusal.
    ASSERT_TRUE(testsupport::waitFor([&] { return sceneRequests() == 2 && !form->isBeginning(); }));
    EXPECT_EQ(navigation->topViewController(), form);
    EXPECT_EQ(form->titleTextView->text(), "标题");
    EXPECT_EQ(platform.requests().back().form.find("sceneName")->second, "标题");
}

TEST_F(HostIntroControllerTest, GoingBackBeforeTheAnswerPushesNothing) {
    gateSceneReply();
    ASSERT_TRUE(tapBegin());
    ASSERT_TRUE(testsupport::waitFor([&] { return sceneRequests() == 1; }));
    // The form must have left the stack before open(), so that the answer finds it gone. The
    // fixture still holds it, which is why isBeginning() can be asked afterwards.
    navigation->popViewController(false);
    settle();
    open();
    ASSERT_TRUE(testsupport::waitFor([&] { return !form->isBeginning(); }));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // No title was entered, so the default one, built from the host's name, was sent.
    EXPECT_EQ(platform.requests().front().form.find("sceneName")->second, "主播小明的直播活动");
}

TEST_F(HostIntroControllerTest, TheBackgroundIsTheAvatarBlurredWhenTheViewLoaded) {
    auto avatar = ui::Image::fromColor(ui::Color::systemRed(), {40, 40});
    auto other = HostIntroController::create("s1", "live-7", LiveUser::create("m2", "x", std::nullopt, avatar), room);
    environment.handTo(other);
    // Asking for view() here is what loads it, with the avatar already in place. The first image
    // view found is taken as the background.
    auto backgrounds = ui::Probe(other->view()).findAll<ui::ImageView>();
    ASSERT_FALSE(backgrounds.empty());
    auto background = backgrounds.front();
    auto shown = background->image();
    ASSERT_TRUE(shown);
    // Compares the image objects, not their pixels: the background has to be a new picture of the
    // same size.
    EXPECT_NE(shown, avatar);
    EXPECT_EQ(shown->size(), avatar->size());
    EXPECT_EQ(background->contentMode(), ui::ContentMode::ScaleAspectFill);
    // A picture that arrives later does not change it.
    other->user->avatar = ui::Image::fromColor(ui::Color::white(), {40, 40});
    EXPECT_EQ(background->image(), shown);
}

}  // namespace
