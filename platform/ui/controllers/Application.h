#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Url.h"

namespace ui {

class ApplicationDelegate;
class Window;

enum class ApplicationState { Active, Inactive, Background };
enum class StatusBarStyle { Default, LightContent };

// Kinds of user notification the app asks permission for, as a bit set.
enum UserNotificationType : unsigned {
    UserNotificationTypeNone = 0,
    UserNotificationTypeBadge = 1u << 0,
    UserNotificationTypeSound = 1u << 1,
    UserNotificationTypeAlert = 1u << 2,
};

// The running application: its state, icon badge, status bar, windows, and the
// door to other apps (open URL). Main thread only.
class Application {
public:
    // Notification names, posted through foundation::NotificationCenter with the
    // application as no object.
    static constexpr const char* didBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
    static constexpr const char* willResignActiveNotification = "ApplicationWillResignActiveNotification";
    static constexpr const char* didEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
    static constexpr const char* willEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
    static constexpr const char* willTerminateNotification = "ApplicationWillTerminateNotification";
    // Opens this application's page in the system settings.
    static constexpr const char* openSettingsURLString = "app-settings:";

    static Application& shared();

    // The app's delegate, held strongly as the process's entry hands it over; reset() drops it.
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    // Another app opens url in this one: the delegate decides (false without one).
    bool handleOpenURL(const std::string& url);

    ApplicationState applicationState() const { return state_; }
    // Moves to `state` as the platform does, one step at a time, so that active and
    // the background are always passed through inactive. Each step tells the delegate,
    // then posts its notification, with the step's new state in place: active to
    // inactive posts will-resign-active; inactive to the background did-enter-background;
    // the background to inactive will-enter-foreground; inactive to active
    // did-become-active.
    void setApplicationState(ApplicationState state);

    // The process is about to end, whatever ends it: tells the delegate and posts
    // will-terminate, once; later calls do nothing. What the observers start runs on
    // the main queue afterwards, for as long as the process's owner lets it.
    void terminate();
    bool isTerminating() const { return terminating_; }

    long applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(long number) { badge_ = number; }

    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, bool animated = false);
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool visible) { networkActivity_ = visible; }

    // Live windows in the order they were first shown or made key.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    void makeKeyWindow(const std::shared_ptr<Window>& window);

    // Whether some installed app handles the URL's scheme.
    bool canOpenURL(const foundation::Url& url) const;
    bool canOpenURL(std::string_view text) const;
    // Hands the URL to the app that handles it and logs it; false (and not
    // logged) when no app does. The completion, if any, gets the answer on
    // the main queue.
    bool openURL(const foundation::Url& url, std::function<void(bool)> completion = {});
    bool openURL(std::string_view text, std::function<void(bool)> completion = {});
    // The URLs handed over so far, as text.
    const std::vector<std::string>& openedURLs() const { return opened_; }

    // Schemes that some app handles (lower-case). The default is http, https,
    // tel, sms, mailto and app-settings.
    const std::set<std::string>& openableSchemes() const { return openable_; }
    void setOpenableSchemes(std::set<std::string> schemes);
    void addOpenableScheme(const std::string& scheme);

    // Remote-notification registration, recorded until a push kit answers it.
    void registerForRemoteNotifications() { ++remoteRegistrations_; }
    int remoteNotificationRegistrations() const { return remoteRegistrations_; }
    bool isRegisteredForRemoteNotifications() const { return remoteRegistrations_ > 0; }
    void registerUserNotificationSettings(unsigned types) { settingsRequests_.push_back(types); }
    const std::vector<unsigned>& userNotificationSettingsRequests() const { return settingsRequests_; }

    // The orientations the window may take: the delegate's answer when it gives
    // one, else those of its top-most presented controller, else its root
    // controller; portrait without either.
    unsigned supportedInterfaceOrientations(const std::shared_ptr<Window>& window);

    // Back to a fresh active application with no windows; for tests.
    void reset();

private:
    Application();
    void post(const char* name);
    // One step of setApplicationState toward `target`.
    void step(ApplicationState target);

    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Active;
    bool terminating_ = false;
    long badge_ = 0;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool statusBarHidden_ = false;
    bool networkActivity_ = false;
    std::vector<std::weak_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
    std::set<std::string> openable_;
    std::vector<std::string> opened_;
    int remoteRegistrations_ = 0;
    std::vector<unsigned> settingsRequests_;
};

}  // namespace ui
