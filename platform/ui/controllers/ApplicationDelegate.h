#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/Json.h"

namespace ui {

class Application;
class Window;

// The app's side of the application: told when launching has finished, of every move
// between active, inactive and the background, and when the process is about to end;
// handed URLs that other apps open in it, and asked which orientations a window may
// take. Main thread. Each state callback comes just before the notification of the
// same name.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // Launching has finished; the options say why the app was launched (empty for a
    // plain start). Answers whether the app can go on.
    virtual bool didFinishLaunchingWithOptions(Application& application, const foundation::Json& options) = 0;
    virtual void applicationDidBecomeActive(Application& application) { (void)application; }
    virtual void applicationWillResignActive(Application& application) { (void)application; }
    virtual void applicationDidEnterBackground(Application& application) { (void)application; }
    virtual void applicationWillEnterForeground(Application& application) { (void)application; }
    virtual void applicationWillTerminate(Application& application) { (void)application; }
    // A URL another app opened in this one; true when the app handled it.
    virtual bool openURL(Application& application, const std::string& url) {
        (void)application;
        (void)url;
        return false;
    }
    // The orientations `window` may take; nullopt leaves it to the window's controllers.
    virtual std::optional<unsigned> supportedInterfaceOrientationsForWindow(Application& application,
                                                                            const std::shared_ptr<Window>& window) {
        (void)application;
        (void)window;
        return std::nullopt;
    }
};

}  // namespace ui
