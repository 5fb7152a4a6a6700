/*
 * Covers what ViewController promises about loading its view, holding children, finding its
 * navigation controller, titling its item and passing touches on. The recorders of a test write to
 * one shared log, so the order of calls across several controllers can be checked as a single
 * sequence. The small controllers defined here add what that log does not tell: how often loading
 * ran, which parent moves arrived, and whether a touch was passed on.
 */
#include <gtest/gtest.h>

#include "support/UiTest.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/NavigationItem.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Screen.h"

using namespace testsupport;
using namespace ui;

namespace {

// A screen whose lazily made member reads view() while the view is loading,
// as a web screen does with its web view.
class LazyMemberController : public ViewController {
public:
    // When called first from outside, view() starts the load, viewDidLoad calls back in here, and
    // that inner call makes the member. The outer call then finds content_ set and returns it.
    // Testing content_ before reading the view would go on to make a second one.
    std::shared_ptr<View> content() {
        // Reading the view first lets a first read from outside load it (and
        // make the member in viewDidLoad) before the check.
        auto host = view();
        if (!content_) {
            content_ = View::create(Rect(0, 0, host->bounds().width(), 100));
            host->addSubview(content_);
        }
        return content_;
    }
    void loadView() override {
        // Counts loads; the base class still makes the view.
        ++loadViewCalls;
        ViewController::loadView();
    }
    void viewDidLoad() override {
        // Reads the view while it is still loading; the answer must be the view being loaded, not
        // the start of another load.
        viewSeenInDidLoad = view();
        content();
    }

    int loadViewCalls = 0;
    std::shared_ptr<View> viewSeenInDidLoad;

private:
    std::shared_ptr<View> content_;
};

// Logs touches that reach it and, when told to, passes them on.
class TouchController : public ViewController {
public:
    TouchController(std::string name, std::shared_ptr<Log> log, bool passesOn)
        : name_(std::move(name)), log_(std::move(log)), passesOn_(passesOn) {}
    void touchesBegan(const TouchSet& touches) override {
        // Logs before passing on, so the names appear in the order the touch travels.
        log_->push_back(name_);
        // The base class sends the touch on up the chain; without this call it stops here.
        if (passesOn_) ViewController::touchesBegan(touches);
    }

private:
    std::string name_;
    std::shared_ptr<Log> log_;
    bool passesOn_;
};

// Keeps the parent moves in a list of its own, so they do not mix with the appearance calls in the
// shared log. An entry tells whether there was a parent, not which one.
class ChildRecorder : public Recorder {
public:
    using Recorder::Recorder;
    void willMoveToParentViewController(ViewController* parent) override {
        moves.push_back(parent ? "will:parent" : "will:none");
    }
    void didMoveToParentViewController(ViewController* parent) override {
        moves.push_back(parent ? "did:parent" : "did:none");
    }
    std::vector<std::string> moves;
};

}  // namespace

using ViewControllerTest = UiTest;

TEST_F(ViewControllerTest, ViewLoadsOnceOnFirstReadWithTheScreenBoundsAndAClearBackground) {
    // Set before the first read of the view, because the frame is taken from the screen's size
    // when the view loads.
    Screen::main().setSize({320, 568});
    auto controller = recorder("a");
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_TRUE(log->empty());

    auto view = controller->view();
    EXPECT_TRUE(controller->isViewLoaded());
    EXPECT_EQ(*log, Log{"a:load"});
    EXPECT_EQ(view->frame(), Rect(0, 0, 320, 568));
    EXPECT_TRUE(view->backgroundColor().isClear());

    EXPECT_EQ(controller->view(), view);
    // The log still holds one load, so the second read reused the view.
    EXPECT_EQ(*log, Log{"a:load"});
    EXPECT_EQ(ViewController::controllerForView(view.get()), controller);
}

TEST_F(ViewControllerTest, ReadingTheViewFromInsideViewDidLoadAnswersTheViewBeingLoaded) {
    auto controller = std::make_shared<LazyMemberController>();
    auto view = controller->view();
    EXPECT_EQ(controller->loadViewCalls, 1);
    EXPECT_EQ(controller->viewSeenInDidLoad, view);
    ASSERT_EQ(view->subviews().size(), 1u);
    EXPECT_EQ(view->subviews()[0], controller->content());
    // The full width shows that the host view already had its size when viewDidLoad ran.
    EXPECT_EQ(controller->content()->frame(), Rect(0, 0, 375, 100));
}

TEST_F(ViewControllerTest, ReadingALazyMemberFirstLoadsTheViewThroughIt) {
    auto controller = std::make_shared<LazyMemberController>();
    auto content = controller->content();
    EXPECT_EQ(controller->loadViewCalls, 1);
    EXPECT_EQ(content->superview(), controller->view());
    // content() ran twice, once from outside and once from viewDidLoad, but added a single view.
    EXPECT_EQ(controller->view()->subviews().size(), 1u);
}

TEST_F(ViewControllerTest, ChildrenMoveWithTheirParentAndReceiveItsAppearanceWhenTheirViewIsInside) {
    auto parent = recorder("parent");
    auto inside = std::make_shared<ChildRecorder>("inside", log);
    auto outside = std::make_shared<ChildRecorder>("outside", log);
    parent->addChildViewController(inside);
    parent->addChildViewController(outside);
    parent->view()->addSubview(inside->view());
    inside->didMoveToParentViewController(parent.get());
    outside->view();  // loaded, but never put in the parent's view
    // Drops the entries for loading the views, leaving the appearance calls alone to be compared.
    log->clear();

    auto window = Window::create();
    window->setRootViewController(parent);
    settle();
    // The parent comes before its child in each phase, and both hear willAppear before either
    // hears didAppear. The child whose view is not inside the parent's hears nothing.
    EXPECT_EQ(*log, (Log{"parent:willAppear", "inside:willAppear", "parent:didAppear", "inside:didAppear"}));
    EXPECT_EQ(inside->parentViewController(), parent);
    EXPECT_EQ(parent->childViewControllers().size(), 2u);

    inside->willMoveToParentViewController(nullptr);
    inside->removeFromParentViewController();
    // The test sends two of these four itself: didMove after adding and willMove(nullptr) before
    // removing. The other two come from the container calls: adding sends will:parent and removing
    // sends did:none.
    EXPECT_EQ(inside->moves, (std::vector<std::string>{"will:parent", "did:parent", "will:none", "did:none"}));
    EXPECT_EQ(inside->parentViewController(), nullptr);
    EXPECT_EQ(parent->childViewControllers(), std::vector<std::shared_ptr<ViewController>>{outside});
}

TEST_F(ViewControllerTest, NavigationControllerIsTheNearestAncestorNavigation) {
    auto screen = recorder("screen");
    auto child = recorder("child");
    EXPECT_EQ(screen->navigationController(), nullptr);
    auto nav = NavigationController::create(screen);
    screen->addChildViewController(child);
    EXPECT_EQ(screen->navigationController(), nav);
    // The child is not on the stack itself; it finds the navigation controller through its parent.
    EXPECT_EQ(child->navigationController(), nav);
    // A navigation controller does not count as its own.
    EXPECT_EQ(nav->navigationController(), nullptr);
}

TEST_F(ViewControllerTest, SettingTheTitleTitlesTheNavigationItem) {
    auto screen = recorder("screen");
    // The screen is in no navigation controller here, so its item must be available without one.
    screen->setTitle("设置");
    EXPECT_EQ(screen->title(), "设置");
    EXPECT_EQ(screen->navigationItem()->title(), "设置");
}

TEST_F(ViewControllerTest, TouchesGoToTheViewsControllerThenUpTheChainAsFarAsPassedOn) {
    struct Case {
        bool innerPassesOn;
        Log expected;
    };
    for (const auto& c : {Case{true, {"inner", "outer"}}, Case{false, {"inner"}}}) {
        auto touches = std::make_shared<Log>();
        auto outer = std::make_shared<TouchController>("outer", touches, true);
        // The inner controller alone varies. The outer one logs a touch when the inner passes it
        // on, and not otherwise.
        auto inner = std::make_shared<TouchController>("inner", touches, c.innerPassesOn);
        outer->addChildViewController(inner);
        inner->view()->setFrame({0, 100, 375, 200});
        outer->view()->addSubview(inner->view());
        // A plain view with no target or recogniser, so the touch goes to the controller whose
        // view holds it.
        auto spot = View::create(Rect(10, 10, 50, 50));
        inner->view()->addSubview(spot);
        auto window = showInWindow(outer);

        EXPECT_TRUE(Probe(window).tap(spot));
        EXPECT_EQ(*touches, c.expected) << "inner passes on: " << c.innerPassesOn;
    }
}
