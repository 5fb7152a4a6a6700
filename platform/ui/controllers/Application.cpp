/*
 * Keeps the process-wide application state in one shared object and tells the delegate and the
 * notification observers when it changes. State changes run through step, which updates the state
 * first, then calls the delegate, then posts. Opening a URL launches nothing here: the scheme is
 * looked up in a set, the URL is logged and the answer is posted to the main queue. Windows are
 * held weakly, so their owners decide how long they live.
 */
#include "ui/controllers/Application.h"

#include <algorithm>

#include "dispatch/MainQueue.h"
#include "foundation/NotificationCenter.h"
#include "ui/controllers/ApplicationDelegate.h"
#include "ui/controllers/ViewController.h"
#include "ui/controllers/Window.h"

namespace ui {

Application& Application::shared() {
    static Application application;
    return application;
}

Application::Application() { reset(); }

// Sets the state directly instead of stepping to it, so neither the delegate nor observers hear of
// it. Clearing the terminating flag lets terminate() notify again.
void Application::reset() {
    delegate_.reset();
    state_ = ApplicationState::Active;
    terminating_ = false;
    badge_ = 0;
    statusBarStyle_ = StatusBarStyle::Default;
    statusBarHidden_ = false;
    networkActivity_ = false;
    windows_.clear();
    keyWindow_.reset();
    openable_ = {"http", "https", "tel", "sms", "mailto", "app-settings"};
    opened_.clear();
    remoteRegistrations_ = 0;
    settingsRequests_.clear();
}

void Application::post(const char* name) { foundation::NotificationCenter::defaultCenter().post(name); }

// Active to Background takes two steps, through Inactive; asking for the current state takes none.
// The state is read again after each step, so the loop still ends at its target if a callback
// changed the state meanwhile.
void Application::setApplicationState(ApplicationState state) {
    while (state_ != state) step(state);
}

void Application::step(ApplicationState target) {
    // The local copy keeps the delegate alive through its own callback, even if that callback
    // replaces it or calls reset().
    auto delegate = delegate_;
    switch (state_) {
        case ApplicationState::Active:
            state_ = ApplicationState::Inactive;
            if (delegate) delegate->applicationWillResignActive(*this);
            post(willResignActiveNotification);
            return;
        case ApplicationState::Background:
            state_ = ApplicationState::Inactive;
            if (delegate) delegate->applicationWillEnterForeground(*this);
            post(willEnterForegroundNotification);
            return;
        case ApplicationState::Inactive:
            // The loop in setApplicationState stops once the target is reached, so from here the
            // target is either Background or Active.
            state_ = target;
            if (target == ApplicationState::Background) {
                if (delegate) delegate->applicationDidEnterBackground(*this);
                post(didEnterBackgroundNotification);
            } else {
                if (delegate) delegate->applicationDidBecomeActive(*this);
                post(didBecomeActiveNotification);
            }
            return;
    }
}

void Application::terminate() {
    if (terminating_) return;
    // Set before the delegate is told, so a terminate() call from inside the callback returns at
    // once.
    terminating_ = true;
    if (auto delegate = delegate_) delegate->applicationWillTerminate(*this);
    post(willTerminateNotification);
}

bool Application::handleOpenURL(const std::string& url) {
    auto delegate = delegate_;
    return delegate && delegate->openURL(*this, url);
}

void Application::setStatusBarStyle(StatusBarStyle style, bool) { statusBarStyle_ = style; }

void Application::setStatusBarHidden(bool hidden, bool) { statusBarHidden_ = hidden; }

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> list;
    for (const auto& weak : windows_) {
        // Windows that have been destroyed are skipped; the returned list keeps the others alive
        // while the caller holds it.
        if (auto window = weak.lock()) list.push_back(window);
    }
    return list;
}

void Application::makeKeyWindow(const std::shared_ptr<Window>& window) {
    if (!window) return;
    // Expired entries are removed here, so the list does not grow with windows long gone. A known
    // window keeps its place when it becomes key again.
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [](const auto& w) { return w.expired(); }),
                   windows_.end());
    bool known = std::any_of(windows_.begin(), windows_.end(), [&](const auto& w) { return w.lock() == window; });
    if (!known) windows_.push_back(window);
    keyWindow_ = window;
}

bool Application::canOpenURL(const foundation::Url& url) const { return openable_.count(url.scheme()) > 0; }

bool Application::canOpenURL(std::string_view text) const {
    auto url = foundation::Url::parse(text);
    return url && canOpenURL(*url);
}

bool Application::openURL(const foundation::Url& url, std::function<void(bool)> completion) {
    // The answer is fixed now, so later changes to the schemes do not alter what the completion
    // receives.
    bool opened = canOpenURL(url);
    if (opened) opened_.push_back(url.absoluteString());
    if (completion)
        dispatch::MainQueue::shared().post([completion = std::move(completion), opened] { completion(opened); });
    return opened;
}

bool Application::openURL(std::string_view text, std::function<void(bool)> completion) {
    auto url = foundation::Url::parse(text);
    if (url) return openURL(*url, std::move(completion));
    // Text that does not parse still gets its completion, through the queue like the normal path,
    // so callers can rely on one order of events.
    if (completion) dispatch::MainQueue::shared().post([completion = std::move(completion)] { completion(false); });
    return false;
}

void Application::setOpenableSchemes(std::set<std::string> schemes) {
    openable_.clear();
    // Goes through addOpenableScheme so that each scheme is stored in lower case.
    for (auto scheme : schemes) addOpenableScheme(scheme);
}

void Application::addOpenableScheme(const std::string& scheme) {
    std::string lower = scheme;
    // Taking unsigned char matters: tolower is undefined for negative values, which a plain char
    // can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    openable_.insert(lower);
}

unsigned Application::supportedInterfaceOrientations(const std::shared_ptr<Window>& window) {
    // The delegate is asked first, even when the window is null.
    if (auto delegate = delegate_) {
        if (auto answer = delegate->supportedInterfaceOrientationsForWindow(*this, window)) {
            return *answer;
        }
    }
    if (!window) return InterfaceOrientationMaskPortrait;
    auto top = window->topViewController();
    return top ? top->supportedInterfaceOrientations() : InterfaceOrientationMaskPortrait;
}

}  // namespace ui
