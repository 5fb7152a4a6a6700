/*
 * Hosts a root controller's view and reports the stack of controllers presented above it. Swapping
 * the root exchanges the views at once and leaves the appearance callbacks to
 * ViewController::runTransition, whereas key status is kept by the shared Application. The
 * presented stack is not stored here but followed link by link from the root.
 */
#include "ui/controllers/Window.h"

#include "ui/controllers/Application.h"
#include "ui/controllers/ViewController.h"

namespace ui {

Window::Window(Rect frame) : View(frame) {}

Window::~Window() = default;

std::shared_ptr<Window> Window::create(Rect frame) { return std::make_shared<Window>(frame); }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == root_) return;
    // The local reference keeps the old controller alive after root_ is replaced, so it can still
    // be given its disappearance callbacks.
    auto old = std::move(root_);
    root_ = std::move(controller);
    if (old && old->viewIfLoaded() && old->viewIfLoaded()->superview().get() == this) {
        old->viewIfLoaded()->removeFromSuperview();
    }
    std::vector<std::shared_ptr<ViewController>> appearing;
    if (root_) {
        auto view = root_->view();
        view->setFrame(bounds());
        view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        // Index 0 puts the root view behind views already in the window, such as those of
        // presented controllers.
        insertSubview(view, 0);
        view->setNeedsLayout();
        view->layoutIfNeeded();
        appearing.push_back(root_);
    }
    std::vector<std::shared_ptr<ViewController>> disappearing;
    if (old) disappearing.push_back(old);
    ViewController::runTransition(std::move(appearing), std::move(disappearing), false, {}, {});
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow() {
    Application::shared().makeKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

std::vector<std::shared_ptr<ViewController>> Window::presentedViewControllers() const {
    std::vector<std::shared_ptr<ViewController>> list;
    if (!root_) return list;
    // A controller being dismissed still counts until its transition has finished, because its
    // link is cleared only then.
    for (auto c = root_->presentedViewController(); c; c = c->presentedViewController()) list.push_back(c);
    return list;
}

std::shared_ptr<ViewController> Window::topViewController() const {
    auto list = presentedViewControllers();
    return list.empty() ? root_ : list.back();
}

}  // namespace ui
