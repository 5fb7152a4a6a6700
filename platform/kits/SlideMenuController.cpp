/*
 * Stacks three views in one root, from back to front the menu's view, the main view and a tap
 * catcher, and slides the upper two by the menu's width. Taps, pans and callers all go through
 * openLeft and closeLeft, which flip open_ before they animate; placeMainView turns that state
 * into frames. The stack is built in loadView, so openLeft loads the view first, while installMain
 * and placeMainView do nothing until it is there. Both directions and a swap of the main
 * controller call runTransition only while isAppearing() holds.
 */
#include "kits/SlideMenuController.h"

#include "kits/SlideMenuOptions.h"
#include "ui/controllers/Animation.h"
#include "ui/controllers/Application.h"
#include "ui/controls/PanGestureRecognizer.h"
#include "ui/controllers/Screen.h"
#include "ui/controls/TapGestureRecognizer.h"
#include "ui/views/View.h"

namespace kits {

// Gives null when either controller is missing or both are the same one. The public constructor
// has no such check and merely skips a null child.
std::shared_ptr<SlideMenuController> SlideMenuController::create(
    std::shared_ptr<ui::ViewController> mainViewController,
    std::shared_ptr<ui::ViewController> leftMenuViewController) {
    if (!mainViewController || !leftMenuViewController || mainViewController == leftMenuViewController) return nullptr;
    return std::make_shared<SlideMenuController>(std::move(mainViewController), std::move(leftMenuViewController));
}

// The options are copied into const members, so a later change to SlideMenuOptions leaves this
// container as it is. Gestures are not wired here because shared_from_this works only once a
// shared_ptr owns the object.
SlideMenuController::SlideMenuController(std::shared_ptr<ui::ViewController> mainViewController,
                                         std::shared_ptr<ui::ViewController> leftMenuViewController)
    : main_(std::move(mainViewController)),
      left_(std::move(leftMenuViewController)),
      leftWidth_(SlideMenuOptions::leftViewWidth),
      hideStatusBar_(SlideMenuOptions::hideStatusBar),
      panGesturesEnabled_(SlideMenuOptions::panGesturesEnabled) {
    // The children's views join the container's view when it loads.
    for (const auto& child : {left_, main_}) {
        if (!child) continue;
        addChildViewController(child);
        child->didMoveToParentViewController(this);
    }
}

void SlideMenuController::loadView() {
    const ui::Rect bounds = ui::Screen::main().bounds();
    auto root = ui::View::create(bounds);
    root->setBackgroundColor(ui::Color::white());
    setView(root);

    // The menu's view goes in first so that it lies beneath the others; it stays hidden until
    // openLeft shows it.
    if (left_) {
        auto leftView = left_->view();
        leftView->setFrame({0, 0, leftWidth_, bounds.size.height});
        leftView->setAutoresizingMask(ui::AutoresizingFlexibleHeight);
        leftView->setHidden(true);
        root->addSubview(leftView);
    }
    closeCatcher_ = ui::View::create(bounds);
    closeCatcher_->setHidden(true);
    closeCatcher_->setAccessibilityLabel("slide menu close area");
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget(std::static_pointer_cast<SlideMenuController>(shared_from_this()), &SlideMenuController::closeLeft);
    closeCatcher_->addGestureRecognizer(tap);
    root->addSubview(closeCatcher_);
    if (panGesturesEnabled_) {
        auto pan = std::make_shared<ui::PanGestureRecognizer>();
        pan->addTarget(std::static_pointer_cast<SlideMenuController>(shared_from_this()),
                       &SlideMenuController::handlePan);
        root->addGestureRecognizer(pan);
    }
    // Comes last because installMain inserts the main view directly below closeCatcher_, which
    // must already be in the root.
    installMain();
}

// Acts only on the finished pan, so the main view does not follow the finger. With a width of 270
// the threshold is 135 points: a pan ending at 140 opens, one at 130 does nothing, and one at -135
// closes an open menu.
void SlideMenuController::handlePan(ui::GestureRecognizer& gesture) {
    auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&gesture);
    if (!pan || pan->state() != ui::GestureState::Ended) return;
    const double moved = pan->translation().x;
    if (!open_ && moved >= leftWidth_ / 2) openLeft();
    if (open_ && moved <= -leftWidth_ / 2) closeLeft();
}

// Called by loadView and again for each new main controller. Before loading it can return early,
// since loadView will call it. Placing by open_ puts a controller swapped in under an open menu at
// the shifted position at once.
void SlideMenuController::installMain() {
    if (!main_ || !isViewLoaded()) return;
    auto mainView = main_->view();
    mainView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    view()->insertSubviewBelow(mainView, closeCatcher_);
    placeMainView(open_);
}

// The main view is moved, not narrowed: in bounds 390 wide with a menu of 270 it keeps its width
// of 390 at x 270, and the catcher covers the 120 points from there to the right edge.
void SlideMenuController::placeMainView(bool open) {
    if (!isViewLoaded()) return;
    ui::Rect frame = view()->bounds();
    frame.origin.x = open ? leftWidth_ : 0;
    if (main_) main_->view()->setFrame(frame);
    // Only the part of the main view still on screen takes the closing tap.
    frame.size.width -= frame.origin.x;
    closeCatcher_->setFrame(frame);
}

void SlideMenuController::openLeft() {
    if (open_ || !left_) return;
    // Loading must come before open_ is set: loadView places the main view by open_, so it starts
    // at the closed position and the slide has a distance to cover. It also creates the
    // closeCatcher_ used below.
    loadViewIfNeeded();
    open_ = true;
    left_->view()->setHidden(false);
    closeCatcher_->setHidden(false);
    if (hideStatusBar_) ui::Application::shared().setStatusBarHidden(true, true);
    ui::animate(transitionDuration, 0, ui::AnimationOptions::CurveEaseOut, [this] { placeMainView(true); });
    if (isAppearing()) runTransition({left_}, {}, true, {}, {});
}

// The catcher goes away at once, but the menu's view stays visible until the slide ends, as it is
// still partly uncovered on the way.
void SlideMenuController::closeLeft() {
    if (!open_) return;
    open_ = false;
    closeCatcher_->setHidden(true);
    if (hideStatusBar_) ui::Application::shared().setStatusBarHidden(false, true);
    // The completion holds a weak reference, so a slide still running neither keeps the container
    // alive nor touches it once it is gone.
    std::weak_ptr<ViewController> weak = weak_from_this();
    ui::animate(
        transitionDuration, 0, ui::AnimationOptions::CurveEaseOut, [this] { placeMainView(false); },
        [weak](bool) {
            // Hidden once covered again, unless it was reopened meanwhile.
            auto self = std::static_pointer_cast<SlideMenuController>(weak.lock());
            if (self && !self->open_ && self->left_) self->left_->view()->setHidden(true);
        });
    if (isAppearing()) runTransition({}, {left_}, true, {}, {});
}

void SlideMenuController::toggleLeft() {
    if (open_) {
        closeLeft();
    } else {
        openLeft();
    }
}

// A null controller, the current main one or the menu's own skips the swap, yet close is still
// honoured.
void SlideMenuController::setMainViewController(std::shared_ptr<ui::ViewController> controller, bool close) {
    if (controller && controller != main_ && controller != left_) {
        // Keeps the old controller alive after main_ is overwritten, because the transition below
        // still names it as leaving.
        auto old = main_;
        if (old) {
            old->willMoveToParentViewController(nullptr);
            if (old->isViewLoaded()) old->view()->removeFromSuperview();
            old->removeFromParentViewController();
        }
        main_ = std::move(controller);
        addChildViewController(main_);
        installMain();
        // Told only after its view is installed, the reverse of the old controller, which hears of
        // its removal before its view leaves.
        main_->didMoveToParentViewController(this);
        if (isAppearing()) {
            std::vector<std::shared_ptr<ui::ViewController>> leaving;
            if (old) leaving.push_back(old);
            runTransition({main_}, leaving, false, {}, {});
        }
    }
    // Closing after the swap lets the new main view, just placed at the open position, slide back
    // over the menu.
    if (close) closeLeft();
}

// The menu counts only while open, so a closed one is left out although it remains a child.
std::vector<std::shared_ptr<ui::ViewController>> SlideMenuController::childrenForAppearance() const {
    std::vector<std::shared_ptr<ui::ViewController>> children;
    if (main_) children.push_back(main_);
    if (open_ && left_) children.push_back(left_);
    return children;
}

// The controller itself is tried first, then its parents upwards, so with nested containers the
// innermost wins. The const_pointer_cast is needed because the argument is const while callers get
// a container they can change.
std::shared_ptr<SlideMenuController> SlideMenuController::of(const ui::ViewController& controller) {
    if (auto* container = dynamic_cast<const SlideMenuController*>(&controller)) {
        return std::const_pointer_cast<SlideMenuController>(
            std::static_pointer_cast<const SlideMenuController>(container->shared_from_this()));
    }
    for (auto parent = controller.parentViewController(); parent; parent = parent->parentViewController()) {
        if (auto container = std::dynamic_pointer_cast<SlideMenuController>(parent)) return container;
    }
    return nullptr;
}

std::shared_ptr<SlideMenuController> SlideMenuController::of(const std::shared_ptr<ui::ViewController>& controller) {
    return controller ? of(*controller) : nullptr;
}

}  // namespace kits
