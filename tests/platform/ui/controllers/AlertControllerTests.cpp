/*
 * Tests alerts and action sheets from the person's side: they are presented over a root
 * controller, an action is chosen directly or through Probe, and the shared log shows what ran and
 * when. The central rule is that a presented alert is dismissed first and runs its handler
 * afterwards. The layout tests check that the buttons stay within reach on the screen.
 */
#include <gtest/gtest.h>

#include "support/UiTest.h"
#include "ui/controllers/AlertController.h"
#include "ui/controls/Button.h"
#include "ui/controllers/Probe.h"
#include "ui/controls/TextField.h"

using namespace testsupport;
using namespace ui;

namespace {

// Builds an alert whose handlers log their title and whether the alert was still presented when
// they ran, so "handler:确定:gone" proves that the dismissal came first. The log is captured as a
// shared pointer but the alert as a raw one: an owning pointer inside the alert's own action would
// form a cycle. The handler may therefore run only while the alert lives.
std::shared_ptr<AlertController> makeAlert(AlertController::Style style, std::shared_ptr<Log> log,
                                           std::vector<std::pair<std::string, AlertAction::Style>> actions) {
    auto alert = AlertController::create("是否清除缓存", "清除后需要重新下载", style);
    for (const auto& [title, actionStyle] : actions) {
        alert->addAction(
            AlertAction::create(title, actionStyle, [log, title = title, alert = alert.get()](const AlertAction&) {
                log->push_back("handler:" + title + (alert->presentingViewController() ? ":presented" : ":gone"));
            }));
    }
    return alert;
}

}  // namespace

using AlertControllerTest = UiTest;

TEST_F(AlertControllerTest, TappingAnActionDismissesTheAlertAndThenRunsItsHandler) {
    auto root = recorder("root");
    auto window = showInWindow(root);
    auto alert = makeAlert(AlertController::Style::Alert, log,
                           {{"确定", AlertAction::Style::Default}, {"取消", AlertAction::Style::Cancel}});
    root->present(alert, true);
    settle();
    // The root recorder writes its appearance events to this same log, so an empty log means that
    // root was not told to disappear.
    EXPECT_TRUE(log->empty()) << "an alert leaves its presenter on screen";

    auto alerts = Probe(window).alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "是否清除缓存");
    EXPECT_EQ(alerts[0].message, "清除后需要重新下载");
    EXPECT_EQ(alerts[0].actionTitles, (std::vector<std::string>{"确定", "取消"}));

    ASSERT_TRUE(alert->tapAction(0));
    EXPECT_TRUE(log->empty()) << "the handler waits for the dismissal";
    // The first tap has already started the dismissal, so this one returns false and its handler
    // must not show up in the log later.
    EXPECT_FALSE(alert->tapAction(1)) << "a second choice while leaving is ignored";
    // The test moves the clock by hand. One transition's length is enough for the dismissal to end
    // and for the handler to run after it.
    clock->advanceSeconds(ViewController::transitionDuration);
    EXPECT_EQ(*log, Log{"handler:确定:gone"});
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(Probe(window).alerts().empty());
}

TEST_F(AlertControllerTest, ButtonsFollowTheActionsAndTappingOneThroughTheProbeChoosesIt) {
    struct Case {
        AlertController::Style style;
        std::vector<std::pair<std::string, AlertAction::Style>> actions;
        std::string tapped;
    };
    std::vector<Case> cases = {
        {AlertController::Style::Alert,
         {{"确定", AlertAction::Style::Default}, {"取消", AlertAction::Style::Cancel}},
         "取消"},
        {AlertController::Style::Alert, {{"好的", AlertAction::Style::Default}}, "好的"},
        {AlertController::Style::ActionSheet,
         {{"拍摄", AlertAction::Style::Default},
          {"选取相册", AlertAction::Style::Default},
          {"取消", AlertAction::Style::Cancel}},
         "选取相册"},
        {AlertController::Style::ActionSheet,
         {{"删除", AlertAction::Style::Destructive}, {"取消", AlertAction::Style::Cancel}},
         "删除"},
    };
    for (const auto& c : cases) {
        // The rounds share one log, and each ends with an exact comparison, so entries of the
        // round before have to go first.
        log->clear();
        auto root = recorder("root");
        auto window = showInWindow(root);
        auto alert = makeAlert(c.style, log, c.actions);
        root->present(alert, false);
        settle();
        ASSERT_EQ(alert->actionButtons().size(), c.actions.size());
        for (std::size_t i = 0; i < c.actions.size(); ++i) {
            EXPECT_EQ(alert->actionButtons()[i]->currentTitle(), c.actions[i].first);
            // The button's bounds are converted with no target view, which gives coordinates that
            // can be compared with the window's bounds. Testing the centre shows that a tap on the
            // middle of the button lands inside the window.
            Rect onScreen = alert->actionButtons()[i]->convertRectTo(alert->actionButtons()[i]->bounds(), nullptr);
            EXPECT_TRUE(window->bounds().contains(onScreen.center())) << c.actions[i].first;
        }
        ASSERT_TRUE(Probe(window).tapText(c.tapped)) << c.tapped;
        settle();
        // Comparing the whole log shows that the chosen handler ran once and that no other
        // action's handler ran.
        EXPECT_EQ(*log, Log{"handler:" + c.tapped + ":gone"});
    }
}

TEST_F(AlertControllerTest, SheetPutsTheCancelActionBelowTheOthers) {
    auto root = recorder("root");
    auto window = showInWindow(root);
    // The cancel action is added first on purpose: if the sheet simply stacked its buttons in the
    // order of adding, cancel would end up on top and the test would fail.
    auto sheet = makeAlert(AlertController::Style::ActionSheet, log,
                           {{"取消", AlertAction::Style::Cancel}, {"拍摄", AlertAction::Style::Default}});
    root->present(sheet, false);
    settle();
    // The buttons are listed in the order the actions were added, whatever their place on screen,
    // so index 0 is cancel and index 1 is the other action.
    auto cancel = sheet->actionButtons()[0]->convertRectTo(sheet->actionButtons()[0]->bounds(), nullptr);
    auto shoot = sheet->actionButtons()[1]->convertRectTo(sheet->actionButtons()[1]->bounds(), nullptr);
    EXPECT_GT(cancel.minY(), shoot.maxY());
    // The screen is 667 points high, so the cancel button must end at 657, ten points above the
    // bottom edge.
    EXPECT_EQ(cancel.maxY(), 667 - 10);
}

TEST_F(AlertControllerTest, AnAlertWithoutATitleAndWithTextFields) {
    auto alert = AlertController::create(std::nullopt, "请输入", AlertController::Style::Alert);
    alert->addTextField([](TextField& field) { field.setPlaceholder("名称"); });
    alert->addAction(AlertAction::create("确定"));
    EXPECT_FALSE(alert->alertTitle().has_value());
    ASSERT_EQ(alert->textFields().size(), 1u);

    auto root = recorder("root");
    auto window = showInWindow(root);
    root->present(alert, false);
    settle();
    Probe probe(window);
    // The field is still empty, so its placeholder is the text by which the probe can find it.
    ASSERT_TRUE(probe.findByText("名称"));
    EXPECT_TRUE(probe.type(alert->textFields()[0], "新名字"));
    EXPECT_EQ(alert->textFields()[0]->text(), "新名字");
}

// With no presentation there is no dismissal to wait for, so the handler runs inside tapAction
// itself. The log says "gone" because the alert has no presenting controller.
TEST_F(AlertControllerTest, AnAlertThatIsNotPresentedRunsTheHandlerAtOnce) {
    auto alert = makeAlert(AlertController::Style::Alert, log, {{"确定", AlertAction::Style::Default}});
    EXPECT_TRUE(alert->tapAction("确定"));
    EXPECT_EQ(*log, Log{"handler:确定:gone"});
    // An unknown title and an index past the end, here 5 with a single action, both return false
    // and run nothing.
    EXPECT_FALSE(alert->tapAction("没有"));
    EXPECT_FALSE(alert->tapAction(5));
}

TEST_F(AlertControllerTest, AnAlertWithALongMessageKeepsItsActionsOnScreenAndTappable) {
    struct Case {
        AlertController::Style style;
        std::string message;
    };
    // The two texts wrap differently: the Latin one is 3090 characters with a space after each
    // word, while the Chinese one is 1500 characters without a single space to break at.
    std::string longLatin;
    for (int i = 0; i < 400; ++i) longLatin += "word" + std::to_string(i) + " ";
    std::string longChinese;
    for (int i = 0; i < 1500; ++i) longChinese += "网";
    std::vector<Case> cases = {
        {AlertController::Style::Alert, longLatin},
        {AlertController::Style::Alert, longChinese},
        {AlertController::Style::ActionSheet, longLatin},
    };
    for (const auto& c : cases) {
        log->clear();
        auto root = recorder("root");
        auto window = showInWindow(root);
        auto alert = AlertController::create("标题", c.message, c.style);
        alert->addAction(AlertAction::create("其他", AlertAction::Style::Default,
                                             [this](const AlertAction&) { log->push_back("other"); }));
        alert->addAction(AlertAction::create("好的", AlertAction::Style::Cancel,
                                             [this](const AlertAction&) { log->push_back("ok"); }));
        root->present(alert, true);
        settle();
        // The tap goes through the probe by the button's text and not through tapAction, so it
        // depends on where the layout has put the button.
        EXPECT_TRUE(Probe(window).tapText("好的")) << "the person can close the alert";
        settle();
        EXPECT_EQ(*log, Log{"ok"});
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
}
