/*
 * Drives the audience screen in a test window and checks its two pages, the message field with its
 * counter, its response to the keyboard and the turn into full screen. A test builds a room with
 * makeRoom, which also records it with the fake platform, and hands it to open, which pushes a new
 * screen and settles the layout. Each open replaces the screen, navigation and window members, so
 * a view fetched earlier belongs to the previous screen. Timed animations end when a test advances
 * the clock, while network answers have to be waited for.
 */
#include <filesystem>

#include "AudienceScreenFixture.h"
#include "QVSite/App/AppDelegate.h"
#include "support/app/TestEnvironment.h"
#include "ui/controllers/Animation.h"
#include "ui/controllers/Application.h"
#include "ui/controllers/InterfaceOrientation.h"
#include "ui/controls/Keyboard.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/Snapshot.h"
#include "ui/controls/TextView.h"

namespace QVSite {
namespace {

using AudiencePagesTest = AudienceScreenTest;

// Half of pi, in radians: the rotation the full-screen test expects on each turned view.
constexpr double quarterTurn = 1.5707963267948966;

TEST_F(AudiencePagesTest, TheTabsSwitchPagesAndTheUnderlineFollows) {
    open(makeRoom(1, "rtmp://127.0.0.1:1/live/stream1"));
    auto pages = screen->containerScrollView();
    const auto& layout = screen->layout;
    const auto screenSize = ui::Screen::main().bounds().size;
    // The pages get the height left under the player and the tab bar. Their frame starts at y 40
    // because it is measured in their superview, not from the top of the screen.
    const double pageHeight = screenSize.height - layout.playerFrame.maxY() - AudienceLayout::tabBarHeight;
    EXPECT_EQ(pages->frame(), (ui::Rect{0, 40, screenSize.width, pageHeight}));
    // Two screen widths make two pages, so an offset of one width below means the introduction
    // page is showing.
    EXPECT_EQ(pages->contentSize(), (ui::Size{2 * screenSize.width, pageHeight}));
    EXPECT_TRUE(pages->isPagingEnabled());
    EXPECT_EQ(screen->chatButton()->frame(), (ui::Rect{20, 0, 80, 40}));
    EXPECT_EQ(screen->introButton()->frame(), (ui::Rect{100, 0, 80, 40}));
    EXPECT_TRUE(screen->chatButton()->isSelected());
    EXPECT_FALSE(screen->introButton()->isSelected());
    // The underline is 2 points high and starts at 38, so it ends at 40 with the bottom of the
    // tab. Its x and width repeat those of the selected tab: 20 for chat and 100 for the
    // introduction.
    EXPECT_EQ(screen->blueLineView()->frame(), (ui::Rect{20, 38, 80, 2}));
    EXPECT_EQ(screen->chatButton()->currentTitleColor(), ui::Color::fromHexString("68AEFF"));
    EXPECT_EQ(screen->introButton()->currentTitleColor(), ui::Color::fromHexString("#C6C6C6"));

    // The field has the keyboard; a tap on the introduction tab closes it and moves over.
    auto field = screen->sendMessageTextField();
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(ui::Probe(window).tapText("介绍"));
    EXPECT_FALSE(field->isFirstResponder());
    // The clock is not advanced after the tap, so these checks read the values the views are
    // moving to. The half second of the move itself shows only in the animation log.
    EXPECT_EQ(pages->contentOffset(), (ui::Point{screenSize.width, 0}));
    EXPECT_EQ(ui::AnimationLog::last()->duration, 0.5);
    EXPECT_EQ(screen->blueLineView()->frame(), (ui::Rect{100, 38, 80, 2}));
    EXPECT_TRUE(screen->introButton()->isSelected());
    EXPECT_TRUE(field->isHidden());

    // Swiping back selects the chat page and shows the field again.
    ASSERT_TRUE(pages->scrollToPage(0));
    EXPECT_EQ(screen->blueLineView()->frame(), (ui::Rect{20, 38, 80, 2}));
    EXPECT_TRUE(screen->chatButton()->isSelected());
    EXPECT_FALSE(field->isHidden());

    // The selected tab again only closes the keyboard.
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(screen->chatButton()->tap());
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(pages->contentOffset(), (ui::Point{0, 0}));
}

// Runs one table of server answers through the screen. Host name and notice must come out the same
// in each case; only the footer depends on the answer.
TEST_F(AudiencePagesTest, TheIntroductionNamesTheHostAndTheFooterFollowsTheRemoveAdAnswer) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool footerHidden;
    };
    // Only the JSON value true hides the footer. A missing key, the string "true" and a failed
    // request all leave it showing.
    const Case cases[] = {
        {"removed", 200, R"({"remove":true})", true},
        {"kept", 200, R"({"remove":false})", false},
        {"no answer", 200, "{}", false},
        {"text", 200, R"({"remove":"true"})", false},
        {"failure", 500, R"({"msg":"down"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer has to be in place before open, because the screen sends this request by
        // itself and nothing later in the case triggers it.
        platform.reply(Hosts::apiHost, "GET", "/live/store/zhibo/removeAd", c.status, c.body);
        // The pointer difference is the case's index, giving "site-0" to "site-4". Since
        // requestsTo counts only the current site, each case starts from zero although the
        // platform still holds the earlier requests. It must be set before makeRoom, which copies
        // it into the room.
        siteId = std::string("site-") + std::to_string(&c - cases);
        open(makeRoom(2));
        auto footer = screen->footerLabel();
        ASSERT_TRUE(footer);
        EXPECT_EQ(footer->text(), "托瓦曲凡提供直播技术支持");
        auto page = footer->superview();
        // The text view is found by position, as the first subview beside the footer. A change in
        // the order of subviews makes the cast null and stops the test at the next line.
        auto text = std::dynamic_pointer_cast<ui::TextView>(page->subviews().at(0));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), "主播: Ann\n今晚八点");
        EXPECT_FALSE(text->isEditable());
        // A hidden footer can be waited for. A visible one cannot, since it looks the same before
        // and after the answer, so the other cases rely on the request count and the flush below.
        if (c.footerHidden) {
            ASSERT_TRUE(testsupport::waitFor([&] { return footer->isHidden(); }));
        }
        // A failed request changes nothing on the screen, so the console shows when it was
        // handled. The name searched for has 19 characters; a longer line therefore carries some
        // detail after it.
        if (c.status != 200) {
            ASSERT_TRUE(testsupport::waitFor([&] {
                for (const auto& line : console.lines())
                    if (line.starts_with("GetSiteIdIsRemoveAd") && line.size() > 19) return true;
                return false;
            }));
        }
        // The screen asks once; its answer comes before that of a request sent after it arrived.
        ASSERT_TRUE(testsupport::waitFor([&] { return requestsTo("/live/store/zhibo/removeAd") == 1; }));
        // The flush sends its own request with the site "flush", so it does not add to the count
        // checked below.
        flushRequests();
        EXPECT_EQ(footer->isHidden(), c.footerHidden);
        EXPECT_EQ(requestsTo("/live/store/zhibo/removeAd"), 1u);
    }
}

// Follows the counter through a series of inputs in one field, so each expected number builds on
// the one before it. The 100 is only displayed: typing goes on past it.
TEST_F(AudiencePagesTest, TheCounterCountsWhatAPersonSeesAsCharactersWithoutLimitWhileTyping) {
    open(makeRoom(1, "rtmp://127.0.0.1:1/live/stream1"));
    auto field = screen->sendMessageTextField();
    EXPECT_EQ(screen->textNumber()->text(), "0/100");
    EXPECT_EQ(field->placeholder(), "说点什么...");
    EXPECT_EQ(field->returnKeyType(), ui::ReturnKeyType::Send);
    ASSERT_TRUE(field->type("e\u0301"));  // a letter and its accent
    EXPECT_EQ(screen->textNumber()->text(), "1/100");
    // The thumb with its skin tone is two code points but one character, and the flag is two
    // regional indicators but one character. The counter goes from 1 to 3, not to 5.
    ASSERT_TRUE(field->type("👍🏽🇨🇳"));
    EXPECT_EQ(screen->textNumber()->text(), "3/100");
    // 117 letters, the line break and the "b" are 119 characters, and 3 + 119 = 122.
    ASSERT_TRUE(field->type(std::string(117, 'a') + "\nb"));  // a pasted line break is typed like the rest
    EXPECT_EQ(screen->textNumber()->text(), "122/100");
    // One step back removes the "b" alone, one character.
    ASSERT_TRUE(field->deleteBackward());
    EXPECT_EQ(screen->textNumber()->text(), "121/100");
}

TEST_F(AudiencePagesTest, TheInputFieldRidesOnTheKeyboardOfALiveRoom) {
    open(makeRoom(1, "rtmp://127.0.0.1:1/live/stream1"));
    auto field = screen->sendMessageTextField();
    const double bottom = screen->view()->bounds().maxY();
    EXPECT_EQ(field->frame(), (ui::Rect{0, bottom - 56, screen->view()->bounds().size.width, 56}));
    EXPECT_EQ(field->rightView()->frame().size, (ui::Size{65, 56}));
    EXPECT_EQ(field->leftView()->frame().size, (ui::Size{10, 56}));

    // Focus brings up the keyboard, and settle lets the field's new position take effect before
    // its frame is read.
    ASSERT_TRUE(field->becomeFirstResponder());
    settle();
    EXPECT_EQ(field->frame().maxY(), bottom - ui::Keyboard::height);
    auto animation = ui::AnimationLog::all();
    ASSERT_FALSE(animation.empty());
    // The field has to move with the keyboard's own curve and duration, or the two would drift
    // apart on the way. The last logged animation is the one that moved it.
    EXPECT_EQ(static_cast<unsigned>(animation.back().options), static_cast<unsigned>(ui::Keyboard::animationCurve));
    EXPECT_EQ(animation.back().duration, ui::Keyboard::animationDuration);

    // An empty set of touches is enough: the screen closes the keyboard without needing to know
    // where the touch fell.
    screen->touchesBegan({});
    settle();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->frame().maxY(), bottom);
}

// In rooms of status 2 and 3 the field object exists but is never placed in the view, so there is
// no bottom constraint for a keyboard notice to move.
TEST_F(AudiencePagesTest, RoomsWithoutTheFieldIgnoreTheKeyboard) {
    for (std::int64_t status : {2, 3}) {
        SCOPED_TRACE(status);
        open(makeRoom(status));
        EXPECT_FALSE(screen->sendMessageTextField()->superview());
        EXPECT_FALSE(screen->textFieldBottomContraintGroup);
        // The counter already sits inside the field's right view, although the field itself has no
        // superview.
        EXPECT_EQ(screen->sendMessageTextField()->rightView()->subviews().at(0), screen->textNumber());
        // The log also holds what came before, so its size is taken after open and compared again
        // after the notice.
        const auto animations = ui::AnimationLog::all().size();
        // The notice is complete, with frame, duration and curve, so it is the kind of room and
        // not a missing figure that makes the screen ignore it.
        foundation::NotificationCenter::defaultCenter().post(
            ui::Keyboard::willShowNotification, nullptr,
            {{ui::Keyboard::frameEndUserInfoKey, ui::Rect{0, 451, 375, 216}},
             {ui::Keyboard::animationDurationUserInfoKey, 0.25},
             {ui::Keyboard::animationCurveUserInfoKey, 7}});
        EXPECT_EQ(ui::AnimationLog::all().size(), animations);
        EXPECT_FALSE(screen->textFieldBottomContraintGroup);
    }
}

TEST_F(AudiencePagesTest, AKeyboardNoticeWithoutItsFiguresIsIgnored) {
    open(makeRoom(1, "rtmp://127.0.0.1:1/live/stream1"));
    auto field = screen->sendMessageTextField();
    const auto before = field->frame();
    // The frame entry has the wrong type and the duration and curve are absent. The handler must
    // cope with both without throwing or moving the field.
    foundation::NotificationCenter::defaultCenter().post(ui::Keyboard::willShowNotification, nullptr,
                                                         {{ui::Keyboard::frameEndUserInfoKey, std::string("tall")}});
    // Forces any pending constraint change into the frame. Without it the comparison could pass
    // merely because layout had not run yet.
    screen->view()->layoutIfNeeded();
    EXPECT_EQ(field->frame(), before);
}

TEST_F(AudiencePagesTest, FullScreenTurnsThePlayerAreaAndComesBack) {
    // This local hides the fixture's member of the same name in the test body and serves the
    // application delegate. The open method still uses the member.
    testsupport::TestEnvironment environment;
    ui::Application::shared().setDelegate(std::make_shared<AppDelegate>(environment));
    open(makeRoom(1, "rtmp://127.0.0.1:1/live/stream1"));
    const auto& layout = screen->layout;
    const auto bounds = ui::Screen::main().bounds();
    // Collects the views afresh on each call, so the same six are checked for the turn on the way
    // in and for its removal on the way out.
    auto turned = [&] {
        return std::vector<std::shared_ptr<ui::View>>{screen->player()->view(),   screen->headerVC()->view(),
                                                      screen->fullScreenButton(), screen->liveEndView(),
                                                      screen->videoEndView(),     screen->timeLabel()};
    };
    EXPECT_EQ(screen->fullScreenButton()->frame(), layout.fullScreenButtonFrame);
    // The button is 40 points square and starts 50 from the right, which leaves 10 beside it. On a
    // screen 375 wide this gives x 325 and y 64 + 210.9375 - 50 = 224.9375.
    EXPECT_EQ(layout.fullScreenButtonFrame,
              (ui::Rect{bounds.size.width - 50, 64 + bounds.size.width * 9 / 16 - 50, 40, 40}));

    // Twice within the animation: the flag changes only at its end, so both enter.
    ASSERT_TRUE(ui::Probe(window).tapAccessibilityLabel("全屏"));
    EXPECT_FALSE(screen->isFullScreen());
    ASSERT_TRUE(screen->fullScreenButton()->tap());
    // Advances by exactly the animation's duration, so its completion runs and sets the flag.
    clock->advanceSeconds(0.3);
    ASSERT_TRUE(screen->isFullScreen());
    EXPECT_EQ(ui::AnimationLog::last()->duration, 0.3);
    for (const auto& v : turned()) EXPECT_EQ(v->transform(), ui::AffineTransform::rotation(quarterTurn));
    EXPECT_EQ(screen->player()->view()->frame(), navigation->view()->bounds());
    EXPECT_EQ(screen->headerVC()->view()->frame(), layout.headerFullScreenFrame);
    EXPECT_EQ(screen->fullScreenButton()->frame(), layout.fullScreenButtonFullScreenFrame);
    EXPECT_EQ(screen->videoEndView()->frame(), navigation->view()->bounds());
    EXPECT_EQ(screen->timeLabel()->frame(), layout.timeLabelFullScreenFrame);
    EXPECT_TRUE(screen->headerVC()->livingIconView()->isHidden());
    EXPECT_TRUE(screen->sendMessageTextField()->isHidden());
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_EQ(window->windowLevel(), 1000);
    // The screen turns its own views: the device stays in portrait.
    EXPECT_EQ(ui::Application::shared().supportedInterfaceOrientations(window), ui::InterfaceOrientationMaskPortrait);
    // Only the writing of the picture is asserted here; its content is not compared with anything.
    ASSERT_TRUE(
        ui::writeSnapshot(*window, (std::filesystem::temp_directory_path() / "qvsite-watching-full.png").string(), 2));

    // Leaving from the introduction page still shows the field again.
    ASSERT_TRUE(screen->introButton()->tap());
    ASSERT_TRUE(screen->fullScreenButton()->tap());
    clock->advanceSeconds(0.3);
    EXPECT_FALSE(screen->isFullScreen());
    // Leaving has to clear the rotation as well as restore the frames, so both are checked,
    // followed by the bars, the field and the window level.
    for (const auto& v : turned()) EXPECT_EQ(v->transform(), ui::AffineTransform::identity());
    EXPECT_EQ(screen->player()->view()->frame(), layout.playerFrame);
    EXPECT_EQ(screen->headerVC()->view()->frame(), layout.headerFrame);
    EXPECT_EQ(screen->fullScreenButton()->frame(), layout.fullScreenButtonFrame);
    EXPECT_EQ(screen->liveEndView()->frame(), layout.playerFrame);
    EXPECT_EQ(screen->timeLabel()->frame(), layout.timeLabelFrame);
    EXPECT_FALSE(screen->headerVC()->livingIconView()->isHidden());
    EXPECT_FALSE(screen->sendMessageTextField()->isHidden());
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_EQ(window->windowLevel(), 0);
    EXPECT_EQ(ui::Application::shared().supportedInterfaceOrientations(window), ui::InterfaceOrientationMaskPortrait);
}

}  // namespace
}  // namespace QVSite
