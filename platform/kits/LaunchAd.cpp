/*
 * Puts a launch advertisement over the key window and remembers the last configuration asked for,
 * shown or not. imageAd() tries at once and, without a key window, once more from the main queue.
 * The view is remembered only weakly: the window it is added to keeps it alive.
 */
#include "kits/LaunchAd.h"

#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "kits/LaunchAdView.h"
#include "ui/controllers/Application.h"
#include "ui/controllers/Window.h"

namespace kits {

namespace {

std::optional<LaunchAdImageConfiguration>& lastConfigurationSlot() {
    static std::optional<LaunchAdImageConfiguration> slot;
    return slot;
}

std::weak_ptr<LaunchAdView>& currentSlot() {
    static std::weak_ptr<LaunchAdView> slot;
    return slot;
}

// Answers whether there was a key window to show it on.
bool showOnKeyWindow(const LaunchAdImageConfiguration& configuration, const std::weak_ptr<LaunchAdDelegate>& delegate) {
    auto window = ui::Application::shared().keyWindow();
    if (!window) return false;
    if (auto previous = currentSlot().lock()) previous->dismissImmediately();
    auto view = std::make_shared<LaunchAdView>(window->bounds(), configuration, delegate);
    // The first screen puts up its notice, progress and alerts while the advertisement runs.
    view->setStaysOnTop(true);
    window->addSubview(view);
    currentSlot() = view;
    // Runs after addSubview() because a missing bundle image makes start() remove the view at
    // once. Added after that, an ended view would stay on the window with no timer to take it
    // away.
    view->start();
    return true;
}

}  // namespace

void LaunchAd::imageAd(const LaunchAdImageConfiguration& configuration,
                       const std::shared_ptr<LaunchAdDelegate>& delegate) {
    lastConfigurationSlot() = configuration;
    std::weak_ptr<LaunchAdDelegate> weakDelegate = delegate;
    if (showOnKeyWindow(configuration, weakDelegate)) return;
    dispatch::async([configuration, weakDelegate] {
        if (!showOnKeyWindow(configuration, weakDelegate)) {
            foundation::Console::print("launch advertisement not shown: there is no key window");
        }
    });
}

std::optional<LaunchAdImageConfiguration> LaunchAd::lastConfiguration() { return lastConfigurationSlot(); }

std::shared_ptr<LaunchAdView> LaunchAd::currentView() {
    auto view = currentSlot().lock();
    // A removed view may still be held by someone; without a superview it no longer counts as
    // current.
    return view && view->superview() ? view : nullptr;
}

}  // namespace kits
