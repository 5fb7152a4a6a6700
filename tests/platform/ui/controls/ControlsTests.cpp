/*
 * Exercises labels, buttons, text fields, text views, gesture recognisers and the page control
 * directly, without a window. Each test builds its own views and drives them through calls that
 * stand for user input, such as tap, type, pressReturn and simulateTap. It then compares their
 * state with what closures and recording delegates have noted. Text ranges are a start and a
 * length in UTF-16 units, not bytes or visible characters, which matters wherever an emoji
 * appears.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/controls/Button.h"
#include "ui/graphics/Image.h"
#include "ui/views/Label.h"
#include "ui/controls/LongPressGestureRecognizer.h"
#include "ui/controls/PageControl.h"
#include "ui/controls/TapGestureRecognizer.h"
#include "ui/controls/TextField.h"
#include "ui/controls/TextView.h"

namespace ui {
namespace {

TEST(Label, SizeToFitMeasuresChineseTextAndGrowsWithIt) {
    auto label = Label::create({0, 0, 10, 10});
    // The named font may not be installed; the system font of the same size takes its place, and
    // the bounds below hold for either.
    label->setFont(Font::named("STHeitiSC-Medium", 16).value_or(Font::system(16)));
    // Each text begins with the one before it, so its width must be larger. After the loop this
    // holds the width of the seven-character text: about 7 * 16 = 112, with 22.4 allowed either
    // way.
    double previous = 0;
    for (std::string text : {"直", "直播", "直播间已经结束"}) {
        label->setText(text);
        label->sizeToFit();
        Size s = label->frame().size;
        EXPECT_GT(s.width, previous) << text;
        EXPECT_GE(s.height, 16) << text;
        EXPECT_LT(s.height, 32) << text;  // one line
        previous = s.width;
    }
    // Full-width characters at 16 points take about 16 points each.
    EXPECT_NEAR(previous, 7 * 16, 7 * 16 * 0.2);
    label->setText("");
    // Without text the label shrinks to nothing and does not keep the height of an empty line.
    label->sizeToFit();
    EXPECT_EQ(label->frame().size, Size(0, 0));
}

TEST(Label, WrapsOnlyWhenItHasMoreThanOneLine) {
    auto label = Label::create();
    label->setText("直播间已经结束了，感谢您的观看，下次再见");
    label->setFont(Font::system(14));
    // A new label has one line, so the 100 points offered do not limit it and the full width comes
    // back.
    Size oneLine = label->sizeThatFits({100, 1000});
    // Zero means as many lines as the text needs.
    label->setNumberOfLines(0);
    Size wrapped = label->sizeThatFits({100, 1000});
    EXPECT_GT(oneLine.width, 100);
    EXPECT_LE(wrapped.width, 100);
    // Twenty full-width characters at 14 points need about 280 points, so a width of 100 takes at
    // least three lines.
    EXPECT_GT(wrapped.height, 2 * oneLine.height);
}

TEST(Label, SettingTheFontAfterAttributedTextKeepsColourRuns) {
    auto label = Label::create();
    AttributedString text("主播：你好");
    // Ranges are start and length: the first three characters are red and the last two white.
    text.addForegroundColor(Color::systemRed(), {0, 3});
    text.addForegroundColor(Color::white(), {3, 2});
    text.addFont(Font::system(10), {0, 5});
    label->setAttributedText(text);
    label->setBackgroundColor(Color::clear());
    Font big = Font::system(15);
    // Replaces the 10 point font over the whole text and must leave the colours as they are.
    label->setFont(big);

    const auto& result = label->attributedText();
    EXPECT_EQ(result.string(), "主播：你好");
    for (std::size_t i = 0; i < result.length(); ++i) {
        auto attrs = result.attributesAt(i);
        EXPECT_EQ(attrs.font, big) << i;
        EXPECT_EQ(attrs.foregroundColor, i < 3 ? Color::systemRed() : Color::white()) << i;
    }
    // Plain text drops the earlier runs and leaves a single one.
    label->setText("plain");
    EXPECT_EQ(label->attributedText().runs().size(), 1u);
}

// Makes a one-colour image of 10 by 10. The button test compares pointers, so it checks which
// image was chosen, not how it looks.
std::shared_ptr<const Image> solid(double r, double g, double b) { return Image::fromColor(Color(r, g, b), {10, 10}); }

TEST(Button, StateFallsBackToNormal) {
    auto normal = solid(1, 0, 0), pressed = solid(0, 1, 0), chosen = solid(0, 0, 1);
    auto button = Button::create({0, 0, 100, 40});
    button->setTitle("关注");
    button->setTitle("已关注", ControlStateSelected);
    button->setTitleColor(Color::black());
    button->setImage(normal);
    button->setImage(pressed, ControlStateHighlighted);
    // No background is set for the normal state, so falling back gives null whenever the button is
    // not selected.
    button->setBackgroundImage(chosen, ControlStateSelected);

    struct Case {
        bool highlighted, selected, enabled;
        const char* title;
        std::shared_ptr<const Image> image, background;
    };
    const Case cases[] = {
        {false, false, true, "关注", normal, nullptr},
        {true, false, true, "关注", pressed, nullptr},
        {false, true, true, "已关注", normal, chosen},
        {true, true, true, "已关注", pressed, chosen},  // highlighted while selected: each part falls back
        {false, false, false, "关注", normal, nullptr},
    };
    // One button goes through all the cases, and each sets all three flags, so nothing is left
    // over from the case before.
    for (const auto& c : cases) {
        button->setHighlighted(c.highlighted);
        button->setSelected(c.selected);
        button->setEnabled(c.enabled);
        EXPECT_EQ(button->currentTitle(), std::optional<std::string>(c.title));
        EXPECT_EQ(button->currentImage(), c.image);
        EXPECT_EQ(button->currentBackgroundImage(), c.background);
        EXPECT_EQ(button->currentTitleColor(), Color::black());
        // The subviews show what the state shows.
        EXPECT_EQ(button->titleLabel()->text(), c.title);
        EXPECT_EQ(button->imageView()->image(), c.image);
    }
}

TEST(Button, TargetsRunInTheOrderAddedAndOnlyForTheirEvents) {
    auto button = Button::create({0, 0, 100, 40});
    std::vector<std::string> log;
    // Reads the flag inside the action, which shows that the button is highlighted before its
    // touch-down targets run.
    button->addTarget([&](Control& c) { log.push_back(c.isHighlighted() ? "down(highlighted)" : "down"); },
                      ControlEventTouchDown);
    button->addTarget([&](Control&) { log.push_back("unhighlighted"); }, ControlEventTouchUpInside);
    button->addTarget([&](Control&) { log.push_back("refresh"); }, ControlEventTouchUpInside);
    // One target for two events. A tap ends inside the button, so this one stays silent until a
    // cancel is sent.
    button->addTarget([&](Control&) { log.push_back("outside"); },
                      ControlEventTouchUpOutside | ControlEventTouchCancel);

    EXPECT_TRUE(button->tap());
    EXPECT_EQ(log, (std::vector<std::string>{"down(highlighted)", "unhighlighted", "refresh"}));
    // The log entry "unhighlighted" is a fixed word; this check is what shows that the highlight
    // is gone after the tap.
    EXPECT_FALSE(button->isHighlighted());

    log.clear();
    button->sendActions(ControlEventTouchCancel);
    EXPECT_EQ(log, (std::vector<std::string>{"outside"}));

    log.clear();
    button->setEnabled(false);
    EXPECT_FALSE(button->tap());
    // Enabled again, so that the refusal below can come from the parent alone.
    button->setEnabled(true);
    auto parent = View::create({0, 0, 200, 200});
    parent->addSubview(button);
    parent->setUserInteractionEnabled(false);
    EXPECT_FALSE(button->tap());
    // A refused tap sends nothing at all, not even the touch-down.
    EXPECT_TRUE(log.empty());
}

// Owner for a target given as a member function; the count shows whether the button still reached
// it.
struct Screen : std::enable_shared_from_this<Screen> {
    int taps = 0;
    void reload() { ++taps; }
};

TEST(Button, WeakTargetsStopWhenTheirOwnerIsGone) {
    auto button = Button::create();
    auto screen = std::make_shared<Screen>();
    button->addTarget(screen, &Screen::reload, ControlEventTouchUpInside);
    button->tap();
    EXPECT_EQ(screen->taps, 1);
    std::weak_ptr<Screen> weak = screen;
    screen.reset();
    EXPECT_TRUE(weak.expired());  // the button did not keep it
    // The button still accepts the tap although its one target is gone; the dead owner is skipped.
    EXPECT_TRUE(button->tap());
}

TEST(Button, LaysOutImageThenTitleWithInsets) {
    auto button = Button::create({0, 0, 200, 40});
    button->setImage(Image::fromColor(Color::black(), {20, 20}));
    button->setTitle("刷新");
    button->titleLabel()->setFont(Font::system(14));
    button->layoutIfNeeded();
    Rect image = button->imageView()->frame(), title = button->titleLabel()->frame();
    // The title starts exactly where the image ends, with no gap.
    EXPECT_EQ(image.maxX(), title.minX());
    // Image and title are centred as one block, so its middle is at 200 / 2 = 100.
    EXPECT_NEAR((image.minX() + title.maxX()) / 2, 100, 1e-9);  // centred together
    EXPECT_EQ(image.midY(), 20);

    button->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    // Insets are given as top, left, bottom, right, so this moves the content 15 points in from
    // the left.
    button->setContentEdgeInsets({0, 15, 0, 0});
    button->setImageEdgeInsets({0, -6, 0, 0});
    button->layoutIfNeeded();
    // 15 from the content inset and -6 from the image's own inset give 9.
    EXPECT_EQ(button->imageView()->frame().minX(), 9);
    // The title starts at 15 + 20 = 35, after the image's width. The image's inset moves the image
    // alone.
    EXPECT_EQ(button->titleLabel()->frame().minX(), 35);
}

// Notes what the field asks and reports. allow is its answer to every edit, so a test can start
// refusing changes midway.
class RecordingFieldDelegate : public TextFieldDelegate {
public:
    std::vector<std::pair<TextRange, std::string>> asked;
    bool allow = true;
    int returns = 0;
    std::vector<std::string> notices;
    bool shouldChangeCharactersInRange(TextField&, TextRange range, const std::string& replacement) override {
        asked.push_back({range, replacement});
        return allow;
    }
    bool textFieldShouldReturn(TextField&) override {
        ++returns;
        return true;
    }
    void textFieldDidBeginEditing(TextField&) override { notices.push_back("begin"); }
    void textFieldDidEndEditing(TextField&) override { notices.push_back("end"); }
};

TEST(TextField, DelegateHearsUtf16RangesAroundAnEmoji) {
    auto field = TextField::create({0, 0, 200, 30});
    auto delegate = std::make_shared<RecordingFieldDelegate>();
    field->setDelegate(delegate);
    std::vector<std::string> events;
    field->addTarget([&](Control&) { events.push_back("begin"); }, ControlEventEditingDidBegin);
    field->addTarget([&](Control&) { events.push_back("changed"); }, ControlEventEditingChanged);
    field->addTarget([&](Control&) { events.push_back("end"); }, ControlEventEditingDidEnd);

    // One edit, the range the delegate should be asked about before it happens, and the text it
    // should leave.
    struct Step {
        std::string typed;  // empty: backspace
        TextRange range;
        std::string textAfter;
    };
    const Step steps[] = {
        {"a", {0, 0}, "a"},     {"😀", {1, 0}, "a😀"},                     // the emoji is two UTF-16 units
        {"好", {3, 0}, "a😀好"}, {"", {3, 1}, "a😀"},  {"", {1, 2}, "a"},  // backspace removes the whole pair
    };
    // The steps share one field, so each starts from the text the last one left: "a" is unit 0,
    // the emoji units 1 and 2, and the next character goes in at 3. Clearing the list lets each
    // step check that the delegate was asked exactly once.
    for (const auto& s : steps) {
        delegate->asked.clear();
        EXPECT_TRUE(s.typed.empty() ? field->deleteBackward() : field->type(s.typed));
        ASSERT_EQ(delegate->asked.size(), 1u);
        EXPECT_EQ(delegate->asked[0].first, s.range) << s.textAfter;
        EXPECT_EQ(delegate->asked[0].second, s.typed);
        EXPECT_EQ(field->text(), s.textAfter);
    }
    // The first typed text starts editing by itself, which accounts for the single begin;
    // backspaces count as changes too.
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "changed", "changed", "changed", "changed", "changed"}));

    delegate->allow = false;
    EXPECT_FALSE(field->type("x"));
    EXPECT_EQ(field->text(), "a");
    EXPECT_EQ(events.size(), 6u);  // a refused change sends nothing

    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_EQ(events.back(), "end");
    // The delegate hears of the start and end of editing as well, apart from the targets.
    EXPECT_EQ(delegate->notices, (std::vector<std::string>{"begin", "end"}));
}

TEST(TextField, ReturnKeyEndsEditingOnlyWithTargetsForIt) {
    auto field = TextField::create({0, 0, 200, 30});
    auto delegate = std::make_shared<RecordingFieldDelegate>();
    field->setDelegate(delegate);
    field->setReturnKeyType(ReturnKeyType::Send);
    EXPECT_FALSE(field->pressReturn());  // not editing
    // Typing puts the field into editing, which the return key needs.
    field->type("hi");
    EXPECT_TRUE(field->pressReturn());
    EXPECT_EQ(delegate->returns, 1);
    // The delegate answered true, but with no target for the end-on-exit event the field goes on
    // editing.
    EXPECT_TRUE(field->isEditing());
    int exits = 0;
    // With such a target added, the same key runs it once and then ends editing.
    field->addTarget([&](Control&) { ++exits; }, ControlEventEditingDidEndOnExit);
    EXPECT_TRUE(field->pressReturn());
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(field->isEditing());
}

TEST(TextField, SideViewsFollowTheirModes) {
    struct Case {
        TextFieldViewMode mode;
        bool shownIdle, shownEditing;
    };
    const Case cases[] = {
        {TextFieldViewMode::Never, false, false},
        {TextFieldViewMode::Always, true, true},
        {TextFieldViewMode::WhileEditing, false, true},
        {TextFieldViewMode::UnlessEditing, true, false},
    };
    for (const auto& c : cases) {
        // A new field for each mode, since the first check needs one that is not being edited.
        auto field = TextField::create({0, 0, 200, 30});
        auto left = View::create({0, 0, 12, 10});
        field->setLeftView(left);
        field->setLeftViewMode(c.mode);
        field->layoutIfNeeded();
        EXPECT_EQ(left->superview() == field, c.shownIdle);
        // The text starts after the 12-point side view when that is shown, and at the edge when it
        // is not.
        EXPECT_EQ(field->textRect().minX(), c.shownIdle ? 12 : 0);
        field->becomeFirstResponder();
        // Checked without asking for layout again, so the change of focus itself must add or
        // remove the side view.
        EXPECT_EQ(left->superview() == field, c.shownEditing);
        field->resignFirstResponder();
    }
}

// Allows every edit and keeps the ranges it was asked about; the replacement text is not recorded.
class RecordingTextViewDelegate : public TextViewDelegate {
public:
    std::vector<TextRange> ranges;
    int changes = 0;
    bool shouldChangeTextInRange(TextView&, TextRange range, const std::string&) override {
        ranges.push_back(range);
        return true;
    }
    void textViewDidChange(TextView&) override { ++changes; }
};

TEST(TextView, MeasuresItsTextAndEditsThroughTheDelegate) {
    auto view = TextView::create({0, 0, 200, 40});
    auto delegate = std::make_shared<RecordingTextViewDelegate>();
    view->setDelegate(delegate);
    view->setFont(Font::system(14));
    // The height of an empty view serves as the one-line measure. The huge height offered means
    // that only the width limits the text.
    Size empty = view->sizeThatFits({200, 1e9});
    view->type("🎉标题");
    view->type("很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长的介绍");
    // The first text is two units for the emoji and one for each of the two characters, so the
    // second goes in at 4.
    EXPECT_EQ(delegate->ranges, (std::vector<TextRange>{{0, 0}, {4, 0}}));
    EXPECT_EQ(delegate->changes, 2);
    Size full = view->sizeThatFits({200, 1e9});
    EXPECT_EQ(full.width, 200);
    EXPECT_GT(full.height, 2 * empty.height);
    EXPECT_EQ(view->contentSize().height, full.height);

    view->setContentOffset({0, 0}, false);
    EXPECT_EQ(view->contentOffset(), Point(0, 0));
    view->setEditable(false);
    // Turning editing off also takes the focus away.
    EXPECT_FALSE(view->isFirstResponder());
    EXPECT_FALSE(view->type("x"));
    // The refused text reached neither the view nor the delegate, so the count stays at 2.
    EXPECT_EQ(delegate->changes, 2);
}

TEST(Gestures, TapReachesTheNearestRecogniserAndRespectsTouchability) {
    auto root = View::create({0, 0, 300, 300});
    auto banner = View::create({0, 0, 300, 100});
    auto icon = View::create({10, 10, 20, 20});
    root->addSubview(banner);
    banner->addSubview(icon);
    int bannerTaps = 0, doubleTaps = 0;
    auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
        // The action runs with the recogniser already in its Ended state.
        EXPECT_EQ(g.state(), GestureState::Ended);
        ++bannerTaps;
    });
    auto doubleTap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubleTaps; });
    doubleTap->setNumberOfTapsRequired(2);
    banner->addGestureRecognizer(tap);
    banner->addGestureRecognizer(doubleTap);
    EXPECT_EQ(tap->view(), banner);

    EXPECT_TRUE(TapGestureRecognizer::simulateTap(icon));  // the icon has none; its superview's runs
    // Both recognisers sit on the banner and the number of taps picks one: two taps run the
    // double-tap action and leave the single-tap count at 1.
    EXPECT_TRUE(TapGestureRecognizer::simulateTap(banner, 2));
    EXPECT_EQ(bannerTaps, 1);
    EXPECT_EQ(doubleTaps, 1);

    banner->setUserInteractionEnabled(false);
    // The icon itself still takes touches, but switching off its superview blocks it as well.
    EXPECT_FALSE(TapGestureRecognizer::simulateTap(icon));
    banner->setUserInteractionEnabled(true);
    tap->setEnabled(false);
    // The double-tap recogniser is still enabled, but one tap is not enough for it.
    EXPECT_FALSE(TapGestureRecognizer::simulateTap(banner));
    EXPECT_EQ(bannerTaps, 1);
    // The search goes up from the touched view, not down, so the banner's recognisers are not
    // found from the root.
    EXPECT_FALSE(TapGestureRecognizer::simulateTap(root));

    banner->removeGestureRecognizer(doubleTap);
    EXPECT_EQ(doubleTap->view(), nullptr);
    // Once taken off its view, a recogniser refuses to fire.
    EXPECT_FALSE(doubleTap->recognize());
}

TEST(Gestures, LongPressActionRunsOnEveryStateChange) {
    auto view = View::create({0, 0, 100, 100});
    std::vector<GestureState> seen;
    auto press = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) { seen.push_back(g.state()); });
    EXPECT_EQ(press->minimumPressDuration(), 0.5);
    view->addGestureRecognizer(press);

    // drive is the list of states fed to the recogniser, and ran is how many of them should reach
    // its action.
    struct Case {
        std::vector<GestureState> drive;
        std::size_t ran;
    };
    using S = GestureState;
    const Case cases[] = {
        {{S::Began, S::Ended}, 2},
        {{S::Began, S::Changed, S::Changed, S::Ended}, 4},
        {{S::Began, S::Cancelled}, 2},
        {{S::Changed, S::Ended}, 0},            // must begin first
        {{S::Began, S::Ended, S::Changed}, 2},  // nothing after it ended
    };
    for (const auto& c : cases) {
        seen.clear();
        EXPECT_EQ(LongPressGestureRecognizer::simulateLongPress(view, c.drive), c.ran);
        // The states that got through are the first ones of the list: Began, Ended, Changed gives
        // Began, Ended.
        EXPECT_EQ(seen, std::vector<GestureState>(c.drive.begin(), c.drive.begin() + c.ran));
    }
}

TEST(PageControl, ClampsPagesAndSendsValueChangedOnlyForTaps) {
    auto pages = PageControl::create({0, 0, 200, 37});
    int changes = 0;
    pages->addTarget([&](Control&) { ++changes; }, ControlEventValueChanged);
    pages->setNumberOfPages(3);
    pages->setCurrentPage(7);
    // Pages count from 0, so with three of them 7 is held to the last one, 2.
    EXPECT_EQ(pages->currentPage(), 2);
    // Already on the last page, so there is nothing to move to.
    EXPECT_FALSE(pages->tapForward());
    // Passing false moves back instead, from page 2 to page 1.
    EXPECT_TRUE(pages->tapForward(false));
    EXPECT_EQ(pages->currentPage(), 1);
    // The one event comes from the tap that moved; setting the page in code and the tap on the
    // last page sent none.
    EXPECT_EQ(changes, 1);
    auto dots = pages->dotRects();
    ASSERT_EQ(dots.size(), 3u);
    // The row of dots is centred in the control's 200 points.
    EXPECT_DOUBLE_EQ((dots.front().minX() + dots.back().maxX()) / 2, 100);
    pages->setNumberOfPages(1);
    // With fewer pages the current one is pulled back into range, from 1 to 0.
    EXPECT_EQ(pages->currentPage(), 0);
}

}  // namespace
}  // namespace ui
