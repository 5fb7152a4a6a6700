/*
 * Drives Probe against a real window: it looks views up by text, class and accessibility label,
 * sends taps, long presses, typing and page scrolls, and reads which controllers are showing. The
 * fixture puts a title, a button, a text field and a banner on one screen. The button's target and
 * the banner's tap recogniser append to the same log, so a test can tell whether a touch landed
 * and on what. A test makes a Probe over the fixture's window, acts through it, then checks
 * Probe's answer together with the log or the state of the view.
 */
#include <gtest/gtest.h>

#include "support/UiTest.h"
#include "ui/controls/Button.h"
#include "ui/controls/Keyboard.h"
#include "ui/views/Label.h"
#include "ui/controls/LongPressGestureRecognizer.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Probe.h"
#include "ui/views/ScrollView.h"
#include "ui/controls/TapGestureRecognizer.h"
#include "ui/controls/TextField.h"
#include "ui/controls/TextView.h"

using namespace testsupport;
using namespace ui;

namespace {

class ProbeTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Cleared here because one test calls SetUp again for each of its cases.
        taps.clear();
        root = recorder("root");
        title = Label::create(Rect(20, 80, 200, 30));
        title->setText("标题");
        button = Button::create(Rect(20, 200, 100, 44));
        button->setTitle("发送");
        button->addTarget([this](Control&) { taps.push_back("button"); }, ControlEventTouchUpInside);
        field = TextField::create(Rect(20, 300, 200, 30));
        field->setPlaceholder("说点什么");
        banner = View::create(Rect(0, 400, 375, 100));
        banner->setAccessibilityLabel("banner");
        banner->addGestureRecognizer(
            std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { taps.push_back("banner"); }));
        // The four frames do not overlap (y 80 to 110, 200 to 244, 300 to 330 and 400 to 500), so
        // nothing is covered until a test adds a view.
        for (const auto& v : std::vector<std::shared_ptr<View>>{title, button, field, banner})
            root->view()->addSubview(v);
        window = showInWindow(root);
    }

public:
    // Public because the case lambdas reach these through a ProbeTest&, and a class derived from
    // the fixture may not use protected members through a reference to its base.
    std::shared_ptr<Recorder> root;
    std::shared_ptr<Label> title;
    std::shared_ptr<Button> button;
    std::shared_ptr<TextField> field;
    std::shared_ptr<View> banner;
    std::shared_ptr<Window> window;
    std::vector<std::string> taps;
};

}  // namespace

TEST_F(ProbeTest, FindsViewsByTextClassAndAccessibilityLabel) {
    Probe probe(window);
    EXPECT_EQ(probe.findByText("标题"), title);
    EXPECT_EQ(probe.findByText("发送"), button);
    EXPECT_EQ(probe.findByText("说点什么"), field) << "an empty field shows its placeholder";
    EXPECT_EQ(probe.findByAccessibilityLabel("banner"), banner);
    EXPECT_EQ(probe.findByText("没有"), nullptr);
    EXPECT_EQ(probe.findAll<TextField>(), std::vector<std::shared_ptr<TextField>>{field});
    EXPECT_GE(probe.findAll<Label>().size(), 2u) << "the title and the button's title label";

    title->setHidden(true);
    EXPECT_EQ(probe.findByText("标题"), nullptr) << "hidden views are not found by text";
    // findAllByText still counts the hidden title, unlike findByText just above.
    EXPECT_EQ(probe.findAllByText("标题").size(), 1u);
}

TEST_F(ProbeTest, TapsReachWhatIsUnderTheFingerOnly) {
    // arrange alters a fresh screen before the tap; tapped is both the answer expected from Probe
    // and whether the button's target runs.
    struct Case {
        const char* name;
        std::function<void(ProbeTest&)> arrange;
        bool tapped;
    };
    std::vector<Case> cases = {
        {"plain", [](ProbeTest&) {}, true},
        {"disabled", [](ProbeTest& t) { t.button->setEnabled(false); }, false},
        {"hidden", [](ProbeTest& t) { t.button->setHidden(true); }, false},
        {"ancestor takes no touches", [](ProbeTest& t) { t.root->view()->setUserInteractionEnabled(false); }, false},
        {"covered by a view on top",
         [](ProbeTest& t) { t.root->view()->addSubview(View::create(Rect(0, 150, 375, 150))); }, false},
        {"covered by a view that lets touches through",
         [](ProbeTest& t) {
             // The cover spans y 150 to 300 and is added last, so it lies in front of the whole
             // button (y 200 to 244). With its interaction off, the touch goes through to the
             // button.
             auto cover = View::create(Rect(0, 150, 375, 150));
             cover->setUserInteractionEnabled(false);
             t.root->view()->addSubview(cover);
         },
         true},
    };
    for (const auto& c : cases) {
        // Builds a new screen for each case, so a disabled, hidden or covered button does not
        // carry over into the next one.
        SetUp();
        c.arrange(*this);
        EXPECT_EQ(Probe(window).tap(button), c.tapped) << c.name;
        EXPECT_EQ(taps.size(), c.tapped ? 1u : 0u) << c.name;
    }
}

TEST_F(ProbeTest, AFingerOnALabelLandsOnWhatLiesUnderItInTheSameParent) {
    // The banner as a card: a background that takes touches, with a title on it.
    banner->addSubview(View::create(banner->bounds()));
    auto text = Label::create(Rect(20, 20, 200, 30));
    text->setText("卡片");
    banner->addSubview(text);
    // The label does not keep the touch: it lands on the background beside it in the banner, then
    // climbs to the banner's recogniser.
    EXPECT_TRUE(Probe(window).tapText("卡片"));
    EXPECT_EQ(taps, std::vector<std::string>{"banner"});
    // Something in front of the card still covers its title.
    root->view()->addSubview(View::create(Rect(0, 400, 375, 100)));
    EXPECT_FALSE(Probe(window).tapText("卡片"));
    EXPECT_EQ(taps.size(), 1u);
}

TEST_F(ProbeTest, TappingAViewWithATapRecogniserFiresIt) {
    Probe probe(window);
    EXPECT_TRUE(probe.tapAccessibilityLabel("banner"));
    EXPECT_TRUE(probe.tapText("发送"));
    // The order of the entries shows that each lookup tapped its own view.
    EXPECT_EQ(taps, (std::vector<std::string>{"banner", "button"}));
}

TEST_F(ProbeTest, LongPressRunsBeganAndEnded) {
    std::vector<GestureState> states;
    banner->addGestureRecognizer(
        std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) { states.push_back(g.state()); }));
    EXPECT_TRUE(Probe(window).longPress(banner));
    // A long press from Probe goes straight from Began to Ended, with no Changed between them.
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Ended}));
    EXPECT_FALSE(Probe(window).longPress(title)) << "no recogniser there";
}

TEST_F(ProbeTest, TypingFocusesTheFieldAndInsertsTheText) {
    Probe probe(window);
    // Nothing focuses the field beforehand, so type has to do that itself. A failure stops the
    // test here, since the checks below depend on it.
    ASSERT_TRUE(probe.type(field, "你好"));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "你好");
    EXPECT_EQ(probe.findByText("你好"), field);
}

TEST_F(ProbeTest, AFingerOnAnEditableTextViewFocusesIt) {
    // A form's text view with its placeholder label over it.
    auto notes = TextView::create(Rect(20, 520, 335, 80));
    root->view()->addSubview(notes);
    // The hint is a sibling of the text view, not a child. Its frame (x 30 to 230, y 530 to 550)
    // lies inside the text view's (x 20 to 355, y 520 to 600), so a tap aimed at the hint can
    // reach the text view behind it.
    auto hint = Label::create(Rect(30, 530, 200, 20));
    hint->setText("写点介绍");
    root->view()->addSubview(hint);
    EXPECT_TRUE(Probe(window).tapText("写点介绍"));
    EXPECT_TRUE(notes->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    // Focus is given up first, so the last check can show that tapping a text view that is not
    // editable does not bring it back.
    ASSERT_TRUE(notes->resignFirstResponder());
    notes->setEditable(false);
    Probe(window).tap(notes);
    EXPECT_FALSE(notes->isFirstResponder());
}

TEST_F(ProbeTest, ScrollsAPagingScrollViewToAPage) {
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 375, 300));
    scroll->setPagingEnabled(true);
    scroll->setContentSize({375 * 3, 300});
    root->view()->addSubview(scroll);
    // Pages count from 0, so page 2 is the last of three and starts at 2 * 375 = 750.
    EXPECT_TRUE(Probe(window).scrollToPage(scroll, 2));
    EXPECT_EQ(scroll->contentOffset().x, 750);
}

TEST_F(ProbeTest, ReadsWhatIsPresentedAndWhatANavigationStackShows) {
    Probe probe(window);
    EXPECT_EQ(probe.presentedViewController(), nullptr);
    EXPECT_EQ(probe.topViewController(), root);

    auto top = recorder("top");
    auto nav = NavigationController::create(recorder("first"));
    nav->pushViewController(top, false);
    root->present(nav, false);
    settle();
    // The same probe answered null before the present, so it reads the window at each call. It
    // names the navigation controller itself, while visibleViewController goes down to the top of
    // its stack.
    EXPECT_EQ(probe.presentedViewController(), nav);
    EXPECT_EQ(Probe::visibleViewController(*nav), top);

    auto sheet = recorder("sheet");
    top->present(sheet, false);
    settle();
    // The sheet is presented from inside the navigation controller, yet it becomes the answer to
    // both questions. The window lists the two in the order they were presented, with the latest
    // last.
    EXPECT_EQ(probe.presentedViewController(), sheet);
    EXPECT_EQ(Probe::visibleViewController(*nav), sheet);
    EXPECT_EQ(window->presentedViewControllers(), (std::vector<std::shared_ptr<ViewController>>{nav, sheet}));
}
