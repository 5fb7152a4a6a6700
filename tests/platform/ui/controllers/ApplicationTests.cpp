/*
 * Tests the application object and the device services around it: state changes, URL opening,
 * windows, orientations, system version, screen, pasteboard and keyboard. Most of these are
 * process-wide singletons that a test sets up, drives and reads back. Callbacks and notifications
 * are written to one list, so that their order can be compared as a whole. Work that the
 * application or the keyboard puts off shows up only after the main queue is drained or the clock
 * is moved.
 */
#include <gtest/gtest.h>

#include "dispatch/MainQueue.h"
#include "foundation/NotificationCenter.h"
#include "support/UiTest.h"
#include "ui/controllers/Application.h"
#include "ui/controllers/ApplicationDelegate.h"
#include "ui/graphics/Image.h"
#include "ui/controls/Keyboard.h"
#include "ui/controls/Pasteboard.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/SystemInfo.h"
#include "ui/controls/TextField.h"
#include "ui/controls/TextView.h"

using namespace testsupport;
using namespace ui;

using ApplicationTest = UiTest;

namespace {

// Hears every state callback and notification, with the state the application reports meanwhile.
struct StateLog : ApplicationDelegate {
    // Entries have the form event@state, for example "delegate:willTerminate@active". The delegate
    // callbacks and the tests' notification observers both write here, which makes the order
    // between them visible.
    Log heard;
    bool didFinishLaunchingWithOptions(Application&, const foundation::Json&) override { return true; }
    void applicationDidBecomeActive(Application& app) override { note("delegate:didBecomeActive", app); }
    void applicationWillResignActive(Application& app) override { note("delegate:willResignActive", app); }
    void applicationDidEnterBackground(Application& app) override { note("delegate:didEnterBackground", app); }
    void applicationWillEnterForeground(Application& app) override { note("delegate:willEnterForeground", app); }
    void applicationWillTerminate(Application& app) override { note("delegate:willTerminate", app); }
    void note(const std::string& what, Application& app) {
        // The enum's value is used as the index, so this array must keep the order of
        // ApplicationState: active 0, inactive 1, background 2. A reordered enum would mislabel
        // the entries, and a new state would need a name here.
        static const char* names[] = {"active", "inactive", "background"};
        heard.push_back(what + "@" + names[static_cast<int>(app.applicationState())]);
    }
};

}  // namespace

TEST_F(ApplicationTest, StateChangesPassThroughInactiveTellingTheDelegateThenPosting) {
    // The suffix is the state the application must already report while the notification is
    // delivered: the state is changed first and announced afterwards.
    const std::string resign = std::string(Application::willResignActiveNotification) + "@inactive";
    const std::string background = std::string(Application::didEnterBackgroundNotification) + "@background";
    const std::string foreground = std::string(Application::willEnterForegroundNotification) + "@inactive";
    const std::string active = std::string(Application::didBecomeActiveNotification) + "@active";
    struct Case {
        ApplicationState from;
        ApplicationState to;
        Log expected;
    };
    // Active and Background are not neighbours: a change between them passes through Inactive and
    // yields the events of both steps. From Inactive to Background there is no second
    // willResignActive, and setting Active or Background again yields nothing.
    std::vector<Case> cases = {
        {ApplicationState::Active, ApplicationState::Inactive, {"delegate:willResignActive@inactive", resign}},
        {ApplicationState::Active,
         ApplicationState::Background,
         {"delegate:willResignActive@inactive", resign, "delegate:didEnterBackground@background", background}},
        {ApplicationState::Inactive, ApplicationState::Active, {"delegate:didBecomeActive@active", active}},
        {ApplicationState::Inactive,
         ApplicationState::Background,
         {"delegate:didEnterBackground@background", background}},
        {ApplicationState::Background,
         ApplicationState::Active,
         {"delegate:willEnterForeground@inactive", foreground, "delegate:didBecomeActive@active", active}},
        {ApplicationState::Background,
         ApplicationState::Inactive,
         {"delegate:willEnterForeground@inactive", foreground}},
        {ApplicationState::Active, ApplicationState::Active, {}},
        {ApplicationState::Background, ApplicationState::Background, {}},
    };
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto& app = Application::shared();
    auto delegate = std::make_shared<StateLog>();
    app.setDelegate(delegate);
    // The empty name lets one observer hear notifications of different names. The termination
    // notification is left out, as it is not part of a state change.
    auto token = center.addObserver("", [&](const foundation::Notification& n) {
        if (n.name != Application::willTerminateNotification) delegate->note(n.name, app);
    });
    for (const auto& c : cases) {
        app.setApplicationState(c.from);
        // Moving to the starting state may itself cause events, so the list is emptied between the
        // two changes and holds only those of the second.
        delegate->heard.clear();
        app.setApplicationState(c.to);
        EXPECT_EQ(delegate->heard, c.expected);
        EXPECT_EQ(app.applicationState(), c.to);
    }
    // The observer captures locals of this test by reference, so it must be removed before they go
    // out of scope.
    center.removeObserver(token);
}

TEST_F(ApplicationTest, TerminationTellsTheDelegateThenPostsOnce) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto& app = Application::shared();
    auto delegate = std::make_shared<StateLog>();
    app.setDelegate(delegate);
    auto token = center.addObserver(Application::willTerminateNotification,
                                    [&](const foundation::Notification& n) { delegate->note(n.name, app); });
    EXPECT_FALSE(app.isTerminating());
    app.terminate();
    // The second call must add nothing: the list below has exactly one callback and one
    // notification, the callback first. The state stays active throughout.
    app.terminate();
    center.removeObserver(token);
    EXPECT_TRUE(app.isTerminating());
    EXPECT_EQ(delegate->heard,
              (Log{"delegate:willTerminate@active", std::string(Application::willTerminateNotification) + "@active"}));
    // The application object is shared, so the flag has to be cleared or later tests would find it
    // terminating.
    app.reset();
    EXPECT_FALSE(app.isTerminating());
}

TEST_F(ApplicationTest, OpensOnlyUrlsWhoseSchemeSomeAppHandlesAndLogsThem) {
    auto& app = Application::shared();
    // Schemes are matched without regard to case: "Weixin" is registered here, and the weixin URL
    // below opens.
    app.setOpenableSchemes({"tel", "Weixin", "app-settings"});
    struct Case {
        const char* url;
        bool openable;
    };
    for (const auto& c : {Case{"tel:10086", true}, Case{"weixin://dl/scan", true}, Case{"mqq://im/chat", false},
                          Case{Application::openSettingsURLString, true}, Case{"not a url", false},
                          Case{"https://example.com/", false}}) {
        EXPECT_EQ(app.canOpenURL(c.url), c.openable) << c.url;
        // openURL returns what canOpenURL has foretold. A URL it turns down, such as the https one
        // whose scheme is not registered, leaves no trace in openedURLs.
        EXPECT_EQ(app.openURL(c.url), c.openable) << c.url;
    }
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"tel:10086", "weixin://dl/scan", "app-settings:"}));

    std::optional<bool> answer;
    // This form reports through a callback. A refusal is reported too, as false, and not before
    // the queue is drained.
    app.openURL("mqq://im/chat", [&](bool ok) { answer = ok; });
    EXPECT_FALSE(answer.has_value()) << "the answer comes on the main queue";
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(answer, false);
}

TEST_F(ApplicationTest, KeyWindowAndWindowsFollowMakeKeyAndVisible) {
    auto& app = Application::shared();
    EXPECT_EQ(app.keyWindow(), nullptr);
    auto first = Window::create();
    auto second = Window::create();
    // The second window gets a higher level, and it comes after the first in the list of windows
    // below.
    second->setWindowLevel(Window::levelStatusBar);
    first->makeKeyAndVisible();
    second->makeKeyAndVisible();
    EXPECT_EQ(app.keyWindow(), second);
    EXPECT_TRUE(second->isKeyWindow());
    EXPECT_FALSE(first->isKeyWindow());
    EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<Window>>{first, second}));
    // Making the first window key again changes the key window but neither adds an entry to the
    // list nor removes one.
    first->makeKeyWindow();
    EXPECT_EQ(app.keyWindow(), first);
    EXPECT_EQ(app.windows().size(), 2u);

    // This drops the test's own pointer to the second window. It then leaves the list, so the
    // application's reference cannot be an owning one.
    second.reset();
    EXPECT_EQ(app.windows(), std::vector<std::shared_ptr<Window>>{first})
        << "the application does not keep windows alive";
    EXPECT_EQ(Probe::keyWindow().root(), first);
}

TEST_F(ApplicationTest, WindowRootIsSizedToTheWindowAndReplaceable) {
    auto window = Window::create(Rect(0, 0, 320, 480));
    auto a = recorder("a");
    auto b = recorder("b");
    window->setRootViewController(a);
    // Setting the root loads its view, puts it into the window and gives it the window's size, 320
    // by 480 here and not that of the screen.
    EXPECT_EQ(a->view()->frame(), Rect(0, 0, 320, 480));
    EXPECT_EQ(a->view()->window(), window);
    settle();
    window->setRootViewController(b);
    settle();
    // The new root is loaded as soon as it is set. After that the two lifecycles interleave: the
    // old one is told first in both the "will" and the "did" pair.
    EXPECT_EQ(*log, (Log{"a:load", "a:willAppear", "a:didAppear", "b:load", "a:willDisappear", "b:willAppear",
                         "a:didDisappear", "b:didAppear"}));
    // The old root's view must leave the window, otherwise it would stay in the hierarchy behind
    // the new one.
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(window->subviews(), std::vector<std::shared_ptr<View>>{b->view()});
    EXPECT_EQ(window->rootViewController(), b);
}

TEST_F(ApplicationTest, SupportedOrientationsComeFromTheTopMostController) {
    class Landscape : public ViewController {
        unsigned supportedInterfaceOrientations() const override { return InterfaceOrientationMaskLandscape; }
    };
    auto& app = Application::shared();
    // Without a window there is no controller to ask, and the answer is portrait.
    EXPECT_EQ(app.supportedInterfaceOrientations(nullptr), InterfaceOrientationMaskPortrait);
    auto root = recorder("root");
    auto window = showInWindow(root);
    EXPECT_EQ(app.supportedInterfaceOrientations(window), InterfaceOrientationMaskPortrait);
    // A presented controller covers the root and is asked in its place, so the answer changes from
    // portrait to landscape without a change to the root.
    root->present(std::make_shared<Landscape>(), false);
    EXPECT_EQ(app.supportedInterfaceOrientations(window), InterfaceOrientationMaskLandscape);
}

TEST_F(ApplicationTest, TheDelegateHearsActivationFirstTakesOpenedUrlsAndMayDecideOrientations) {
    struct Delegate : ApplicationDelegate {
        std::shared_ptr<Log> log;
        // While this is empty the decision is left to the controller on top; a value here
        // overrides it.
        std::optional<unsigned> orientations;
        bool didFinishLaunchingWithOptions(Application&, const foundation::Json&) override { return true; }
        void applicationDidBecomeActive(Application&) override { log->push_back("delegate:active"); }
        bool openURL(Application&, const std::string& url) override {
            log->push_back("open:" + url);
            // The return value travels back through handleOpenURL: URLs beginning with "wx" are
            // accepted, others are logged but refused.
            return url.starts_with("wx");
        }
        std::optional<unsigned> supportedInterfaceOrientationsForWindow(Application&,
                                                                        const std::shared_ptr<Window>&) override {
            return orientations;
        }
    };
    auto& app = Application::shared();
    // No delegate is set yet, so there is nobody to take the URL and the answer is false.
    EXPECT_FALSE(app.handleOpenURL("wx1://oauth"));
    auto delegate = std::make_shared<Delegate>();
    delegate->log = log;
    app.setDelegate(delegate);
    auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
        Application::didBecomeActiveNotification,
        [this](const foundation::Notification&) { log->push_back("notification:active"); });
    // Going to the background logs nothing, since this delegate overrides no callback for it and
    // the observer listens for activation alone. The return to active is what produces the first
    // two entries.
    app.setApplicationState(ApplicationState::Background);
    app.setApplicationState(ApplicationState::Active);
    EXPECT_TRUE(app.handleOpenURL("wx1://oauth"));
    EXPECT_FALSE(app.handleOpenURL("https://elsewhere.example/"));
    // The delegate hears of the activation before the notification is posted. The refused URL is
    // in the log as well, because the delegate was asked about it.
    EXPECT_EQ(*log,
              (Log{"delegate:active", "notification:active", "open:wx1://oauth", "open:https://elsewhere.example/"}));
    foundation::NotificationCenter::defaultCenter().removeObserver(observer);

    class Landscape : public ViewController {
        unsigned supportedInterfaceOrientations() const override { return InterfaceOrientationMaskLandscape; }
    };
    // The window's controller wants landscape. That stands while the delegate has no opinion and
    // gives way to portrait once it has one.
    auto window = showInWindow(std::make_shared<Landscape>());
    EXPECT_EQ(app.supportedInterfaceOrientations(window), InterfaceOrientationMaskLandscape);
    delegate->orientations = InterfaceOrientationMaskPortrait;
    EXPECT_EQ(app.supportedInterfaceOrientations(window), InterfaceOrientationMaskPortrait);
    // Resetting also lets go of the delegate, so it does not carry over to whoever uses the shared
    // application next.
    app.reset();
    EXPECT_EQ(app.delegate(), nullptr);
}

TEST_F(ApplicationTest, BadgeStatusBarAndNotificationRegistrationAreKept) {
    auto& app = Application::shared();
    app.setApplicationIconBadgeNumber(3);
    app.setStatusBarStyle(StatusBarStyle::LightContent, true);
    app.setStatusBarHidden(true);
    app.setNetworkActivityIndicatorVisible(true);
    app.registerUserNotificationSettings(UserNotificationTypeBadge | UserNotificationTypeSound |
                                         UserNotificationTypeAlert);
    // Asking for notification settings is a separate step and does not count as registering for
    // remote notifications.
    EXPECT_FALSE(app.isRegisteredForRemoteNotifications());
    app.registerForRemoteNotifications();
    EXPECT_EQ(app.applicationIconBadgeNumber(), 3);
    EXPECT_EQ(app.statusBarStyle(), StatusBarStyle::LightContent);
    EXPECT_TRUE(app.isStatusBarHidden());
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(app.isRegisteredForRemoteNotifications());
    // Each request is kept as the bit mask it was made with. Badge, sound and alert together give
    // 7, and one call leaves one entry.
    EXPECT_EQ(app.userNotificationSettingsRequests(), std::vector<unsigned>{7u});
}

TEST_F(ApplicationTest, SystemVersionIsSettableForEachBranch) {
    EXPECT_EQ(SystemInfo::majorVersion(), 10);
    EXPECT_EQ(SystemInfo::systemVersion(), "10.3");
    struct Case {
        const char* text;
        int major;
        bool atLeast9;
    };
    // The major version is the number before the first dot, so "8.4.1" gives 8. A text without a
    // number, "beta", falls back to 10, the major version of the default.
    for (const auto& c :
         {Case{"8.4.1", 8, false}, Case{"9.0", 9, true}, Case{"10.3.3", 10, true}, Case{"beta", 10, true}}) {
        SystemInfo::setSystemVersion(c.text);
        EXPECT_EQ(SystemInfo::majorVersion(), c.major) << c.text;
        EXPECT_EQ(SystemInfo::isAtLeast(9), c.atLeast9) << c.text;
        // Going back to the default each time keeps one case's version from reaching the next,
        // which matters for "beta" and its fallback.
        SystemInfo::reset();
    }
    // Setting only the major version fills in the rest, so 8 reads back as "8.0".
    SystemInfo::setMajorVersion(8);
    EXPECT_EQ(SystemInfo::systemVersion(), "8.0");
    EXPECT_FALSE(SystemInfo::isAtLeast(9));
}

TEST_F(ApplicationTest, ScreenDefaultsToA375By667PointScreen) {
    EXPECT_EQ(Screen::main().bounds(), Rect(0, 0, 375, 667));
    EXPECT_EQ(Screen::main().scale(), 2);
    Screen::main().setSize({414, 736});
    Screen::main().setScale(3);
    // A window created without a frame takes the size the screen has at that moment, so the screen
    // has to be set before the window is made.
    EXPECT_EQ(Window::create()->bounds(), Rect(0, 0, 414, 736));
    EXPECT_EQ(Screen::main().scale(), 3);
}

TEST_F(ApplicationTest, PasteboardHoldsOneTextOrImage) {
    auto& board = Pasteboard::general();
    board.setString("复制成功");
    EXPECT_EQ(board.string(), "复制成功");
    auto image = Image::fromColor(Color::white());
    // The count is read after the string was set, so the difference below belongs to setImage
    // alone.
    long count = board.changeCount();
    board.setImage(image);
    EXPECT_EQ(board.image(), image);
    // The pasteboard holds one item: the image has replaced the text and does not lie beside it.
    // That replacement counts as one change, not two.
    EXPECT_FALSE(board.string().has_value());
    EXPECT_EQ(board.changeCount(), count + 1);
}

TEST_F(ApplicationTest, KeyboardNotificationsFollowATextFieldInAWindow) {
    auto root = recorder("root");
    auto field = TextField::create(Rect(20, 100, 200, 30));
    // Return ends editing when someone listens for it.
    field->addTarget([](Control&) {}, ControlEventEditingDidEndOnExit);
    root->view()->addSubview(field);
    auto window = showInWindow(root);

    struct Posted {
        std::string name;
        Rect end;
        double duration;
    };
    std::vector<Posted> posted;
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (const char* name : {Keyboard::willShowNotification, Keyboard::didShowNotification,
                             Keyboard::willHideNotification, Keyboard::didHideNotification}) {
        center.addObserver(name, [&](const foundation::Notification& n) {
            // any_cast throws when the stored type is not exactly the one asked for, so these
            // casts also fix the types of the values: Rect for the frames, double for the duration
            // and int for the curve.
            posted.push_back({n.name, std::any_cast<Rect>(n.userInfo.at(Keyboard::frameEndUserInfoKey)),
                              std::any_cast<double>(n.userInfo.at(Keyboard::animationDurationUserInfoKey))});
            EXPECT_EQ(std::any_cast<int>(n.userInfo.at(Keyboard::animationCurveUserInfoKey)), Keyboard::animationCurve);
            EXPECT_TRUE(n.userInfo.count(Keyboard::frameBeginUserInfoKey));
        });
    }
    Probe probe(window);
    // Typing through the probe gives the field the focus, which brings up the keyboard. Only
    // willShow has been posted at this point; didShow follows when the animation time of 0.25
    // seconds has passed.
    ASSERT_TRUE(probe.type(field, "你好"));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, Keyboard::willShowNotification);
    // The keyboard is 216 points high and sits at the bottom edge, so its top is at 667 - 216 =
    // 451.
    EXPECT_EQ(posted[0].end, Rect(0, 667 - 216, 375, 216));
    EXPECT_EQ(posted[0].duration, 0.25);
    clock->advanceSeconds(0.25);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].name, Keyboard::didShowNotification);
    EXPECT_TRUE(Keyboard::shared().isVisible());

    // The target added above listens for the end on exit, so return takes the focus away and the
    // keyboard goes with it.
    probe.pressReturn(field);
    clock->advanceSeconds(0.25);
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[2].name, Keyboard::willHideNotification);
    // When hidden, the keyboard keeps its size and lies just below the screen, with its top at
    // 667.
    EXPECT_EQ(posted[2].end, Rect(0, 667, 375, 216));
    EXPECT_EQ(posted[3].name, Keyboard::didHideNotification);
}

TEST_F(ApplicationTest, AFieldOutsideAWindowBringsNoKeyboard) {
    auto field = TextField::create(Rect(0, 0, 100, 30));
    bool posted = false;
    foundation::NotificationCenter::defaultCenter().addObserver(
        Keyboard::willShowNotification, [&](const foundation::Notification&) { posted = true; });
    // The field accepts the focus even without a window, so it is the missing window and not a
    // missing focus that keeps the keyboard away.
    ASSERT_TRUE(field->becomeFirstResponder());
    // The keyboard is brought up to date directly, so the checks below do not depend on an update
    // still waiting in the queue.
    Keyboard::shared().sync();
    EXPECT_FALSE(posted);
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

TEST_F(ApplicationTest, FocusChangedInCodeMovesTheKeyboardOnceItSettles) {
    auto root = recorder("root");
    auto first = TextField::create(Rect(20, 100, 200, 30));
    auto second = TextField::create(Rect(20, 140, 200, 30));
    root->view()->addSubview(first);
    root->view()->addSubview(second);
    auto window = showInWindow(root);

    std::vector<std::string> posted;
    for (const char* name : {Keyboard::willShowNotification, Keyboard::willHideNotification}) {
        foundation::NotificationCenter::defaultCenter().addObserver(
            name, [&](const foundation::Notification& n) { posted.push_back(n.name); });
    }
    ASSERT_TRUE(first->becomeFirstResponder());
    // Both focus changes happen before the queue is drained, and the keyboard acts only then. It
    // finds a focused field and posts a single willShow, with no hide and show in between.
    ASSERT_TRUE(second->becomeFirstResponder());  // focus moves: the keyboard stays
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(posted, (std::vector<std::string>{Keyboard::willShowNotification}));

    // Ending the editing leaves no field with the focus, and the next drain posts the one
    // willHide.
    window->endEditing(true);
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(posted, (std::vector<std::string>{Keyboard::willShowNotification, Keyboard::willHideNotification}));
}

TEST_F(ApplicationTest, KeysGoToTheFocusedTextFieldOrTextView) {
    struct Returns : TextFieldDelegate {
        int returns = 0;
        // Counts the calls and returns false, so the test can tell that the return key reached the
        // delegate.
        bool textFieldShouldReturn(TextField&) override {
            ++returns;
            return false;
        }
    };
    auto root = recorder("root");
    auto field = TextField::create(Rect(20, 100, 200, 30));
    auto returns = std::make_shared<Returns>();
    field->setDelegate(returns);
    auto notes = TextView::create(Rect(20, 200, 300, 100));
    root->view()->addSubview(field);
    root->view()->addSubview(notes);
    auto window = showInWindow(root);
    auto& keyboard = Keyboard::shared();
    EXPECT_EQ(Keyboard::focusedInput(), nullptr);
    // Without a focused input, both press and type return false to say that nobody took the key.
    EXPECT_FALSE(keyboard.press(Keyboard::Key::Return)) << "nothing has the focus";
    EXPECT_FALSE(keyboard.type("a"));

    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(keyboard.type("你好"));
    // Backspace removes a whole character and not a byte: "你好" is six bytes in UTF-8, and the
    // three of "你" are left.
    EXPECT_TRUE(keyboard.press(Keyboard::Key::BackSpace));
    EXPECT_TRUE(keyboard.press(Keyboard::Key::Return));
    EXPECT_EQ(field->text(), "你");
    EXPECT_EQ(returns->returns, 1) << "return is the field's return key";

    // The focus moves from the field to the text view, and the same keyboard calls now reach the
    // view. The field's text and its count of returns are checked before this.
    ASSERT_TRUE(notes->becomeFirstResponder());
    EXPECT_EQ(Keyboard::focusedInput(), notes);
    EXPECT_TRUE(keyboard.type("一"));
    EXPECT_TRUE(keyboard.press(Keyboard::Key::Return));
    EXPECT_TRUE(keyboard.type("二"));
    EXPECT_EQ(notes->text(), "一\n二") << "return breaks the line in a text view";
    // The return key broke a line here, so the text view kept the focus and the keyboard stays up.
    EXPECT_TRUE(keyboard.isVisible());

    EXPECT_EQ(Keyboard::keyNamed("Return"), Keyboard::Key::Return);
    EXPECT_EQ(Keyboard::keyNamed("BackSpace"), Keyboard::Key::BackSpace);
    // Key names are matched exactly, including case: "Return" is known, "return" is not and gives
    // an empty result.
    EXPECT_EQ(Keyboard::keyNamed("return"), std::nullopt);
}
