#pragma once

#include <memory>
#include <vector>

#include "ui/controllers/ViewController.h"

namespace ui {

class NavigationBar;
class Toolbar;
class GestureRecognizer;

// A stack of controllers shown one at a time under a navigation bar, with an
// optional toolbar at the bottom. The stack's controllers are its children.
class NavigationController : public ViewController {
public:
    using Stack = std::vector<std::shared_ptr<ViewController>>;

    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> rootViewController);
    static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> rootViewController) {
        return std::make_shared<NavigationController>(std::move(rootViewController));
    }
    ~NavigationController() override;

    std::string className() const override { return "NavigationController"; }

    // Bottom (the root) to top.
    const Stack& viewControllers() const { return childViewControllers(); }
    void setViewControllers(Stack controllers, bool animated = false);
    std::shared_ptr<ViewController> topViewController() const;
    // What is on screen: what the top controller presents, else the top controller.
    std::shared_ptr<ViewController> visibleViewController() const;

    // A controller already in the stack is not pushed again.
    virtual void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Answers the popped controller; null when only the root is left. The stack
    // lets go of it, so it lives on only where the caller keeps it.
    virtual std::shared_ptr<ViewController> popViewController(bool animated);
    // Answers the popped controllers, bottom to top.
    Stack popToRootViewController(bool animated);
    Stack popToViewController(const std::shared_ptr<ViewController>& controller, bool animated);

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    std::shared_ptr<Toolbar> toolbar();
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);

    // The edge swipe that pops; only its enabled switch matters here.
    std::shared_ptr<GestureRecognizer> interactivePopGestureRecognizer() const { return popGesture_; }

    void loadView() override;
    unsigned supportedInterfaceOrientations() const override;

    // Re-places the bars and the top controller's view; bars call it when a
    // property that moves the content changes.
    void layoutContent();

protected:
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;

private:
    void adopt(const std::shared_ptr<ViewController>& controller);
    void release(const std::shared_ptr<ViewController>& controller);
    void showTop();
    void updateBar();
    // Runs the appearance change from `from` to the current top and, at its
    // end, takes down the views of `gone` and finishes the moves of `gone` and `added`.
    void transitionFrom(const std::shared_ptr<ViewController>& from, bool animated, Stack gone, Stack added);

    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<Toolbar> toolbar_;
    std::shared_ptr<GestureRecognizer> popGesture_;
    bool barHidden_ = false;
    bool toolbarHidden_ = true;
};

}  // namespace ui
