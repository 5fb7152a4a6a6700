/*
 * Runs a controller's life: loading its view on demand, linking it to a parent or presenter, and
 * reporting appearance. Presenting and dismissing both resolve a presentation context, change the
 * links between controllers and hand two lists to runTransition, which calls the "will" callbacks
 * at once and queues the "did" callbacks. A shared map from view to controller lets touches climb
 * the view tree and find the controllers along it. The parent link is a raw pointer and the
 * presenter link is weak, while children and presented controllers are held strongly, so ownership
 * runs downwards only.
 */
#include "ui/controllers/ViewController.h"

#include <algorithm>
#include <unordered_map>

#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/NavigationItem.h"
#include "ui/controllers/Screen.h"
#include "ui/views/View.h"
#include "ui/controllers/Window.h"

namespace ui {

namespace {

// Which controller owns which view, so that touches and lookups can go from a
// view to its controller. Entries leave with the controller.
std::unordered_map<const View*, ViewController*>& owners() {
    static std::unordered_map<const View*, ViewController*> map;
    return map;
}

std::string tagOf(const ViewController& controller) { return "<" + controller.className() + ">"; }

bool coversPresenter(ModalPresentationStyle style) {
    switch (style) {
        case ModalPresentationStyle::FullScreen:
        case ModalPresentationStyle::PageSheet:
        case ModalPresentationStyle::FormSheet:
        case ModalPresentationStyle::CurrentContext:
            return true;
        default:
            return false;
    }
}

}  // namespace

ViewController::ViewController() = default;

// Children may outlive this controller through other owners, so their raw parent pointers are
// cleared here.
ViewController::~ViewController() {
    unregisterView();
    for (const auto& child : children_) {
        if (child->parent_ == this) child->parent_ = nullptr;
    }
}

std::shared_ptr<ViewController> ViewController::parentViewController() const {
    // The lock gives null instead of throwing while the parent is still being constructed and no
    // shared_ptr owns it yet.
    return parent_ ? parent_->weak_from_this().lock() : nullptr;
}

std::shared_ptr<View> ViewController::view() {
    // The flag covers reads made during loading: they get whatever view_ holds at that moment,
    // which is null until loadView has set one, instead of starting a second load.
    if (view_ || loadingView_) return view_;
    loadingView_ = true;
    loadView();
    // An override that set no view falls back to the default one, so viewDidLoad has a view to
    // work with.
    if (!view_) ViewController::loadView();
    registerView();
    viewDidLoad();
    loadingView_ = false;
    return view_;
}

// The old entry must go while view_ still points to the old view, because that pointer is the
// map's key. Setting null makes the next view() call load again.
void ViewController::setView(std::shared_ptr<View> view) {
    unregisterView();
    view_ = std::move(view);
    registerView();
}

void ViewController::loadView() {
    auto view = std::make_shared<View>(Screen::main().bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setView(std::move(view));
}

void ViewController::registerView() {
    if (view_) owners()[view_.get()] = this;
}

void ViewController::unregisterView() {
    if (!view_) return;
    auto it = owners().find(view_.get());
    // If another controller has since registered the same view, the entry is that controller's and
    // stays.
    if (it != owners().end() && it->second == this) owners().erase(it);
}

void ViewController::viewWillAppear(bool) {}
void ViewController::viewDidAppear(bool) {}
void ViewController::viewWillDisappear(bool) {}
void ViewController::viewDidDisappear(bool) {}

void ViewController::setTitle(std::string title) {
    title_ = std::move(title);
    navigationItem()->setTitle(title_);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    // Created on first use with the current title; later title changes reach it through setTitle.
    if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
    return navigationItem_;
}

// The search starts at the parent, so a navigation controller does not find itself.
std::shared_ptr<NavigationController> ViewController::navigationController() const {
    for (auto p = parent_; p; p = p->parent_) {
        if (auto nav = dynamic_cast<NavigationController*>(p)) {
            return std::static_pointer_cast<NavigationController>(nav->weak_from_this().lock());
        }
    }
    return nullptr;
}

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this || child->parent_ == this) return;
    // A controller has one parent at a time, so it leaves the old one, with that parent's
    // callback, before it is told about the new one.
    if (child->parent_) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    if (!parent_) return;
    // The parent's list may hold the last reference; this one keeps the object alive through the
    // erase and the callback after it.
    auto keep = weak_from_this().lock();
    auto& list = parent_->children_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& c) { return c.get() == this; }), list.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

void ViewController::willMoveToParentViewController(ViewController*) {}
void ViewController::didMoveToParentViewController(ViewController*) {}

// Climbs until it meets a controller that was itself presented, or one without a parent. For a
// page inside a presented navigation controller it stops at the navigation controller, so the page
// presents and dismisses on its behalf.
ViewController* ViewController::presentationContext() const {
    auto c = const_cast<ViewController*>(this);
    while (!c->presenting_.lock() && c->parent_) c = c->parent_;
    return c;
}

std::shared_ptr<Window> ViewController::windowOfView() const { return view_ ? view_->window<Window>() : nullptr; }

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    return presentationContext()->presented_;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    return presentationContext()->presenting_.lock();
}

void ViewController::present(std::shared_ptr<ViewController> controller, bool animated, Completion completion) {
    if (!controller) return;
    // shared_from_this throws if no shared_ptr owns the context, so presenting does not work from
    // a constructor.
    auto context = presentationContext()->shared_from_this();
    if (controller == context || controller->presenting_.lock() || controller->parent_) {
        foundation::Console::print("Warning: Application tried to present modally an active controller " +
                                   tagOf(*controller) + ".");
        return;
    }
    if (context->presented_) {
        foundation::Console::print("Warning: Attempt to present " + tagOf(*controller) + " on " + tagOf(*context) +
                                   " which is already presenting " + tagOf(*context->presented_));
        return;
    }
    auto window = context->windowOfView();
    if (!window || context->dismissing_) {
        foundation::Console::print("Warning: Attempt to present " + tagOf(*controller) + " on " + tagOf(*context) +
                                   " whose view is not in the window hierarchy!");
        return;
    }
    // The links are set before view() may load the view, so viewDidLoad can already ask who
    // presented the controller.
    context->presented_ = controller;
    controller->presenting_ = context;
    auto view = controller->view();
    view->setFrame(window->bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    window->addSubview(view);
    view->layoutIfNeeded();
    std::vector<std::shared_ptr<ViewController>> hidden;
    // With a style such as OverFullScreen the presenter stays visible beneath and gets no
    // disappearance callbacks.
    if (coversPresenter(controller->presentationStyle_)) hidden.push_back(context);
    runTransition({controller}, std::move(hidden), animated, {}, std::move(completion));
}

// If A presents B and B presents C, then calling this on A removes both B and C, while calling it
// on B or on C removes only C.
void ViewController::dismiss(bool animated, Completion completion) {
    auto context = presentationContext()->shared_from_this();
    std::shared_ptr<ViewController> presenter;
    std::shared_ptr<ViewController> target;
    if (context->presented_) {
        presenter = context;
        target = context->presented_;
    } else if (auto p = context->presenting_.lock()) {
        presenter = p;
        target = context;
    } else {
        return;  // nothing is presented here
    }
    // The flag stays set until the transition ends, so a second call meanwhile returns without
    // running its completion.
    if (target->dismissing_) return;

    // Everything stacked above the dismissed controller goes with it.
    std::vector<std::shared_ptr<ViewController>> chain;
    for (auto c = target; c; c = c->presented_) {
        c->dismissing_ = true;
        chain.push_back(c);
    }
    std::vector<std::shared_ptr<ViewController>> appearing;
    // A presenter that was never covered is still in the appeared state and is not told to appear
    // again.
    if (!presenter->isAppearing()) appearing.push_back(presenter);
    // The topmost controller hears first: with B and C stacked, the order is C, then B.
    std::vector<std::shared_ptr<ViewController>> disappearing(chain.rbegin(), chain.rend());

    // The links last until the transition ends, so the presenter refuses to present anything else
    // before then. They are gone by the time the completion runs, which may therefore present
    // again.
    auto finish = [presenter, chain] {
        for (const auto& c : chain) {
            if (c->view_) c->view_->removeFromSuperview();
            c->dismissing_ = false;
            c->presenting_.reset();
            c->presented_.reset();
        }
        if (presenter->presented_ == chain.front()) presenter->presented_.reset();
    };
    runTransition(std::move(appearing), std::move(disappearing), animated, std::move(finish), std::move(completion));
}

void ViewController::runTransition(std::vector<std::shared_ptr<ViewController>> appearing,
                                   std::vector<std::shared_ptr<ViewController>> disappearing, bool animated,
                                   Completion finish, Completion completion) {
    // The outgoing screen hears first, so what the incoming one sets on its way in (a hidden
    // bar) is what stays.
    for (const auto& c : disappearing) c->beginAppearanceTransition(false, animated);
    for (const auto& c : appearing) c->beginAppearanceTransition(true, animated);
    // The closure holds shared references, so the controllers live at least until their last
    // callbacks have run.
    auto done = [appearing = std::move(appearing), disappearing = std::move(disappearing), finish = std::move(finish),
                 completion = std::move(completion)] {
        if (finish) finish();
        for (const auto& c : disappearing) c->endAppearanceTransition();
        for (const auto& c : appearing) c->endAppearanceTransition();
        if (completion) completion();
    };
    // Even without animation the end of a transition comes on a later turn of the queue.
    if (animated)
        dispatch::MainQueue::shared().postAfterSeconds(transitionDuration, std::move(done));
    else
        dispatch::MainQueue::shared().post(std::move(done));
}

// The state changes before the callback, so a nested call in the same direction returns early. A
// reversal is let through: after Appearing, a call with false runs viewWillDisappear, and the next
// end reports viewDidDisappear with no viewDidAppear in between.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        // Loading here makes viewDidLoad run before viewWillAppear.
        view();
        appearance_ = Appearance::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
        appearance_ = Appearance::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // The list is built after the callback, so children added in viewWillAppear are included.
    for (const auto& child : childrenForAppearance()) child->beginAppearanceTransition(appearing, animated);
}

// Completes whichever direction began last. In a settled state it calls nothing on this controller
// but still passes the end on to the children.
void ViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    }
    for (const auto& child : childrenForAppearance()) child->endAppearanceTransition();
}

std::vector<std::shared_ptr<ViewController>> ViewController::childrenForAppearance() const {
    std::vector<std::shared_ptr<ViewController>> list;
    if (!view_) return list;
    for (const auto& child : children_) {
        // A child without a loaded view is skipped rather than made to load one.
        if (child->view_ && child->view_->isDescendantOf(view_.get())) list.push_back(child);
    }
    return list;
}

void ViewController::touchesBegan(const TouchSet&) { passedTouchOn_ = true; }

std::shared_ptr<ViewController> ViewController::controllerForView(const View* view) {
    auto it = owners().find(view);
    if (it == owners().end()) return nullptr;
    return it->second->weak_from_this().lock();
}

void ViewController::deliverTouchesBegan(const std::shared_ptr<View>& view, const TouchSet& touches) {
    for (auto v = view; v; v = v->superview()) {
        auto controller = controllerForView(v.get());
        if (!controller) continue;
        // The flag is cleared before each delivery and set only by the base touchesBegan. An
        // override that does not call the base leaves it false, which ends the walk.
        controller->passedTouchOn_ = false;
        controller->touchesBegan(touches);
        if (!controller->passedTouchOn_) return;
    }
}

}  // namespace ui
