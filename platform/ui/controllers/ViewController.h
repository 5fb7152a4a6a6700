#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/controllers/InterfaceOrientation.h"
#include "ui/controls/Touch.h"

namespace ui {

class View;
class Window;
class NavigationController;
class NavigationItem;

// How a presented controller covers its presenter. The numbers are the
// platform's, which the app compares against.
enum class ModalPresentationStyle : int {
    None = -1,
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    Popover = 7,
};

enum class ModalTransitionStyle : int {
    CoverVertical = 0,
    FlipHorizontal = 1,
    CrossDissolve = 2,
    PartialCurl = 3,
};

// Supplies custom presentation animations. Presentation only records it.
class TransitioningDelegate {
public:
    virtual ~TransitioningDelegate() = default;
};

// Owns one screen's view, created lazily, and takes part in containment,
// navigation and modal presentation with the usual appearance callbacks.
// Always held by shared_ptr. Main thread only.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    using Completion = std::function<void()>;

    // How long an animated transition takes on the main queue's clock.
    static constexpr double transitionDuration = 0.3;

    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The class name the platform would report for this controller.
    virtual std::string className() const { return "ViewController"; }

    // --- The view ---------------------------------------------------------------
    // The first read runs loadView and then viewDidLoad. Reading it again from
    // inside viewDidLoad (or from anything viewDidLoad calls) answers the view
    // already made.
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded() { view(); }
    // Replaces the view; the next read does not load again.
    void setView(std::shared_ptr<View> view);

    // Makes the view. The default is an empty view with the main screen's bounds
    // and a clear background. Overrides call setView.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);

    bool isAppearing() const { return appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared; }

    // --- Title and navigation ------------------------------------------------------
    const std::string& title() const { return title_; }
    // Also titles the navigation item.
    void setTitle(std::string title);
    std::shared_ptr<NavigationItem> navigationItem();
    // The nearest navigation controller among the ancestors (null when none).
    std::shared_ptr<NavigationController> navigationController() const;

    // --- Containment ---------------------------------------------------------------
    std::shared_ptr<ViewController> parentViewController() const;
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // Calls willMoveToParentViewController(this) on the child; the caller adds
    // the child's view and then calls didMoveToParentViewController. Works from
    // a container's constructor too.
    void addChildViewController(std::shared_ptr<ViewController> child);
    // Calls didMoveToParentViewController(null); the caller calls willMove first.
    void removeFromParentViewController();
    // The parent is null when leaving a parent.
    virtual void willMoveToParentViewController(ViewController* parent);
    virtual void didMoveToParentViewController(ViewController* parent);

    // --- Modal presentation ----------------------------------------------------------
    // Presents `controller` over this one. Refused with a console warning, and
    // without running the completion, when the presenting context already
    // presents something, when it is not in a window, or when the controller
    // is already shown elsewhere. The completion runs on the main queue after
    // the transition.
    void present(std::shared_ptr<ViewController> controller, bool animated, Completion completion = {});
    // On a controller that presents something, dismisses what it presented
    // (and everything above that); otherwise dismisses the presented
    // controller it belongs to (itself, or its presented container).
    void dismiss(bool animated, Completion completion = {});

    // What this controller's presenting context presents.
    std::shared_ptr<ViewController> presentedViewController() const;
    // Who presented this controller or the presented container it is in.
    std::shared_ptr<ViewController> presentingViewController() const;
    bool isBeingDismissed() const { return dismissing_; }

    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { transitionStyle_ = style; }
    std::shared_ptr<TransitioningDelegate> transitioningDelegate() const { return transitioningDelegate_.lock(); }
    void setTransitioningDelegate(const std::shared_ptr<TransitioningDelegate>& delegate) {
        transitioningDelegate_ = delegate;
    }

    // --- Touches and orientation -------------------------------------------------------
    // A touch that went down in this controller's view and that no control took.
    // The default passes it on up the responder chain (the next controller
    // among the view's ancestors); overrides that do not call it stop it here.
    virtual void touchesBegan(const TouchSet& touches);
    virtual unsigned supportedInterfaceOrientations() const { return InterfaceOrientationMaskPortrait; }

    // The controller whose view `view` is, if any.
    static std::shared_ptr<ViewController> controllerForView(const View* view);
    // Delivers touchesBegan for a touch on `view`: to the controllers of the
    // view and its ancestors, innermost first, as far as they pass it on.
    static void deliverTouchesBegan(const std::shared_ptr<View>& view, const TouchSet& touches);

protected:
    // The children that appear and disappear with this controller. The default
    // is every child whose view is inside this controller's view.
    virtual std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const;

    // Runs the appearance callbacks of a transition: will-disappear of the
    // disappearing, will-appear of the appearing, then on the main queue
    // (after the transition duration when animated) `finish`,
    // did-disappear, did-appear and `completion`.
    static void runTransition(std::vector<std::shared_ptr<ViewController>> appearing,
                              std::vector<std::shared_ptr<ViewController>> disappearing, bool animated,
                              Completion finish, Completion completion);

    // Appearance bookkeeping that also reaches the children for appearance;
    // repeated calls in the same direction do nothing.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

private:
    friend class Window;
    friend class NavigationController;

    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    // The controller that presents on behalf of this one: the outermost
    // ancestor, or the nearest presented ancestor.
    ViewController* presentationContext() const;
    std::shared_ptr<Window> windowOfView() const;
    void registerView();
    void unregisterView();

    std::shared_ptr<View> view_;
    bool loadingView_ = false;
    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;

    // The parent clears this when it goes, so it never dangles; a raw pointer
    // lets containers adopt children while they are being constructed.
    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;

    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    bool dismissing_ = false;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    std::weak_ptr<TransitioningDelegate> transitioningDelegate_;

    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;
    // Whether touchesBegan's default ran, so delivery knows to go on.
    bool passedTouchOn_ = false;
};

}  // namespace ui
