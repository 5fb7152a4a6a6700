/*
 * Keeps a stack of controllers as children and shows the top one's view beneath a navigation bar
 * and a toolbar. A push, a pop or a replaced stack goes the same way: adopt or release edits the
 * children, updateBar hands the bar the new items, showTop places the top view, and transitionFrom
 * runs the appearance change and finishes the moves. The order matters, because the later steps
 * read the top from the stack as already changed. Until the view is loaded, showTop and
 * layoutContent do nothing; loadView then catches up.
 */
#include "ui/controllers/NavigationController.h"

#include <algorithm>

#include "foundation/Console.h"
#include "ui/controls/GestureRecognizer.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/NavigationItem.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/Toolbar.h"
#include "ui/views/View.h"

namespace ui {

namespace {

constexpr double statusBarHeight = 20;

// The navigation controller's own view: it re-places the bars and the top
// controller's view whenever it is laid out.
class NavigationContainerView : public View {
public:
    NavigationContainerView(Rect frame, NavigationController* owner) : View(frame), owner_(owner) {}
    std::string className() const override { return "NavigationContainerView"; }
    void layoutSubviews() override {
        if (owner_) owner_->layoutContent();
    }
    void detach() { owner_ = nullptr; }

private:
    // Not owning. The view can outlive its controller, whose destructor clears this through
    // detach.
    NavigationController* owner_;
};

}  // namespace

NavigationController::NavigationController()
    : bar_(std::make_shared<NavigationBar>(
          Rect(0, statusBarHeight, Screen::main().bounds().width(), NavigationBar::barHeight))),
      toolbar_(std::make_shared<Toolbar>(Rect(0, Screen::main().bounds().height() - Toolbar::barHeight,
                                              Screen::main().bounds().width(), Toolbar::barHeight))),
      popGesture_(std::make_shared<GestureRecognizer>()) {
    // The handlers hold a plain pointer to the controller, so the destructor must clear them:
    // others may still share the bars after it is gone.
    bar_->setLayoutChangeHandler([this] { layoutContent(); });
    toolbar_->setLayoutChangeHandler([this] { layoutContent(); });
}

NavigationController::NavigationController(std::shared_ptr<ViewController> rootViewController)
    : NavigationController() {
    if (!rootViewController) return;
    adopt(rootViewController);
    updateBar();
    rootViewController->didMoveToParentViewController(this);
}

NavigationController::~NavigationController() {
    bar_->setLayoutChangeHandler({});
    bar_->setBackAction({});
    toolbar_->setLayoutChangeHandler({});
    if (auto container = std::dynamic_pointer_cast<NavigationContainerView>(viewIfLoaded())) container->detach();
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    const auto& stack = viewControllers();
    return stack.empty() ? nullptr : stack.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    auto top = topViewController();
    if (!top) return nullptr;
    auto presented = top->presentedViewController();
    return presented ? presented : top;
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() { return bar_; }

std::shared_ptr<Toolbar> NavigationController::toolbar() { return toolbar_; }

// Leaves any other parent first, so a controller is never a child of two. Only the "will move"
// call is made here; the "did move" call follows from the constructor or at the end of
// transitionFrom.
void NavigationController::adopt(const std::shared_ptr<ViewController>& controller) {
    if (controller->parent_ && controller->parent_ != this) controller->removeFromParentViewController();
    controller->willMoveToParentViewController(this);
    children_.push_back(controller);
    controller->parent_ = this;
}

// Dropping the child may let go of its last owner, so callers hold their own pointer until the
// transition has ended.
void NavigationController::release(const std::shared_ptr<ViewController>& controller) {
    controller->willMoveToParentViewController(nullptr);
    children_.erase(std::remove(children_.begin(), children_.end(), controller), children_.end());
    controller->parent_ = nullptr;
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller) return;
    const auto& stack = viewControllers();
    // The same instance twice would put one view and one parent link in two places of the stack.
    if (std::find(stack.begin(), stack.end(), controller) != stack.end()) {
        foundation::Console::print("Warning: Pushing the same view controller instance more than once is refused: <" +
                                   controller->className() + ">");
        return;
    }
    auto from = topViewController();
    adopt(controller);
    updateBar();
    showTop();
    transitionFrom(from, animated, {}, {controller});
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    // The root is never popped: with one controller or none the stack stays as it is.
    if (viewControllers().size() <= 1) return nullptr;
    auto popped = topViewController();
    release(popped);
    updateBar();
    showTop();
    transitionFrom(popped, animated, {popped}, {});
    return popped;
}

NavigationController::Stack NavigationController::popToRootViewController(bool animated) {
    if (viewControllers().empty()) return {};
    return popToViewController(viewControllers().front(), animated);
}

NavigationController::Stack NavigationController::popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                      bool animated) {
    const auto& stack = viewControllers();
    auto it = std::find(stack.begin(), stack.end(), controller);
    if (it == stack.end() || controller == stack.back()) return {};
    auto from = topViewController();
    // Copied before the loop, because release erases from the very vector that the iterator and
    // the stack reference point into. From A, B, C, D, popping to B gives C, D; D is released
    // first, but the answer keeps the order C, D.
    Stack gone(it + 1, stack.end());
    for (auto g = gone.rbegin(); g != gone.rend(); ++g) release(*g);
    updateBar();
    showTop();
    transitionFrom(from, animated, gone, {});
    return gone;
}

void NavigationController::setViewControllers(Stack controllers, bool animated) {
    auto from = topViewController();
    Stack gone;
    // Collected first and released afterwards, since release changes the list being walked.
    for (const auto& c : viewControllers()) {
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) gone.push_back(c);
    }
    for (const auto& g : gone) release(g);
    Stack added;
    Stack ordered;
    for (const auto& c : controllers) {
        if (!c || std::find(ordered.begin(), ordered.end(), c) != ordered.end()) continue;
        ordered.push_back(c);
        if (c->parent_ != this) {
            adopt(c);
            added.push_back(c);
        }
    }
    // Adopting appends at the end, so the wanted order is set here. From A, B, C to A, D, A, C, B
    // is released and the second A skipped; the children stand as A, C, D until this line makes
    // them A, D, C.
    children_ = ordered;
    updateBar();
    showTop();
    transitionFrom(from, animated, gone, added);
}

void NavigationController::transitionFrom(const std::shared_ptr<ViewController>& from, bool animated, Stack gone,
                                          Stack added) {
    auto to = topViewController();
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // May run after the controller has died, so its members are touched only while the weak
    // pointer locks. Removed controllers still get their "did move" call in that case, as the
    // closure itself keeps them alive.
    auto finish = [this, weakSelf, gone = std::move(gone), added = std::move(added)] {
        auto self = weakSelf.lock();
        for (const auto& g : gone) {
            if (g->parent_) continue;  // adopted again meanwhile
            if (auto v = g->viewIfLoaded()) {
                if (self && v->superview() == viewIfLoaded()) v->removeFromSuperview();
            }
            g->didMoveToParentViewController(nullptr);
        }
        if (!self) return;
        // The top is read again, because the stack may have changed while the transition ran.
        auto top = topViewController();
        for (const auto& c : viewControllers()) {
            if (c == top) continue;
            if (auto v = c->viewIfLoaded(); v && v->superview() == viewIfLoaded()) v->removeFromSuperview();
        }
        for (const auto& a : added) {
            if (a->parent_ == this) a->didMoveToParentViewController(this);
        }
    };
    // With the same top, as when only lower controllers change, or while not appearing, there is
    // nothing to run and the moves are finished at once.
    if (from == to || !isAppearing()) {
        finish();
        return;
    }
    Stack appearing;
    if (to) appearing.push_back(to);
    Stack disappearing;
    if (from) disappearing.push_back(from);
    runTransition(std::move(appearing), std::move(disappearing), animated, std::move(finish), {});
}

void NavigationController::updateBar() {
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (const auto& c : viewControllers()) items.push_back(c->navigationItem());
    // During construction this weak pointer is still empty, so the back action set then does
    // nothing. A lone root shows no back button, and the push that brings one calls updateBar
    // again with a live pointer.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    bar_->setBackAction([weakSelf] {
        if (auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock())) self->popViewController(true);
    });
    bar_->setItems(std::move(items));
}

void NavigationController::loadView() {
    auto container = std::make_shared<NavigationContainerView>(Screen::main().bounds(), this);
    container->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    container->addSubview(bar_);
    container->addSubview(toolbar_);
    // The container must be set before showTop, which returns early while no view is loaded.
    setView(container);
    showTop();
}

void NavigationController::showTop() {
    auto container = viewIfLoaded();
    auto top = topViewController();
    if (!container || !top) return;
    auto v = top->view();
    // Inserted below the navigation bar, so the bar stays on top where a translucent one lets
    // content run under it.
    if (v->superview() != container) container->insertSubviewBelow(v, bar_);
    layoutContent();
}

void NavigationController::layoutContent() {
    auto container = viewIfLoaded();
    if (!container) return;
    Rect b = container->bounds();
    bar_->setFrame({0, statusBarHeight, b.width(), NavigationBar::barHeight});
    bar_->setHidden(barHidden_);
    toolbar_->setFrame({0, b.height() - Toolbar::barHeight, b.width(), Toolbar::barHeight});
    toolbar_->setHidden(toolbarHidden_);
    // An opaque bar pushes the content down by 20 + 44 = 64 points. In a container 568 points high
    // with the toolbar hidden, the content gets y 64 and height 504; a hidden or translucent bar
    // gives 0 and 568.
    double top = (barHidden_ || bar_->isTranslucent()) ? 0 : statusBarHeight + NavigationBar::barHeight;
    double bottom = (toolbarHidden_ || toolbar_->isTranslucent()) ? 0 : Toolbar::barHeight;
    // During a push both the old and the new top may be in the container, so each stack view found
    // there is placed, not only the top one.
    for (const auto& c : viewControllers()) {
        auto v = c->viewIfLoaded();
        if (!v || v->superview() != container) continue;
        v->setFrame({0, top, b.width(), b.height() - top - bottom});
        v->layoutIfNeeded();
    }
    bar_->layoutIfNeeded();
    toolbar_->layoutIfNeeded();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    layoutContent();
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
    toolbarHidden_ = hidden;
    layoutContent();
}

unsigned NavigationController::supportedInterfaceOrientations() const {
    auto top = topViewController();
    return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

// Only the top controller is offered; those covered by it are left out.
std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance() const {
    auto top = topViewController();
    if (!top) return {};
    return {top};
}

}  // namespace ui
