#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QVSite/App/Environment.h"
#include "QVSite/Services/AppServices.h"
#include "QVSite/Site/ScreenRouter.h"
#include "ui/controls/Button.h"
#include "ui/controllers/ViewController.h"

namespace QVSite {

// The base of every screen of the app. The navigation-bar helpers send their
// buttons' taps here, so a screen that overrides these replaces what the
// buttons do.
class AppViewController : public ui::ViewController {
public:
    std::string className() const override { return "AppViewController"; }

    // The back button's action: the navigation controller, when there is one,
    // pops its top screen, animated.
    virtual void popViewController();

    // Dismisses what this screen presented, or this screen when it was
    // presented; animated, no completion.
    virtual void dismissViewController();

    // The right-hand button's action; does nothing by default.
    virtual void rightNavTappedWithSender(ui::Button& sender);

    // Decides which screen a link or a choice on this screen opens; none until it is
    // handed in where the screen is made, and then links that need one open nothing.
    const std::shared_ptr<ScreenRouter>& router() const { return router_; }
    void setRouter(std::shared_ptr<ScreenRouter> router) { router_ = std::move(router); }

    // What the screen runs on, handed in where it is made (by the router or the application
    // delegate); the screen hands it on to what it makes. Asking before it was handed in is
    // a fault of the code that made the screen, and throws std::logic_error.
    const Environment& environment() const;
    void setEnvironment(const Environment& environment) { environment_.emplace(environment); }
    bool hasEnvironment() const { return environment_.has_value(); }

    // The app's services, handed in beside the environment and on with it. Asking before they
    // were handed in throws std::logic_error, as for the environment.
    const AppServices& services() const;
    void setServices(AppServices services) { services_ = std::move(services); }
    ConfigService& configService() const { return *services().config; }
    PluginService& pluginService() const { return *services().plugins; }

    // Hands this screen's router, environment and services to a screen it makes, and answers it.
    template <class Screen>
    std::shared_ptr<Screen> handOn(std::shared_ptr<Screen> screen) const {
        screen->setRouter(router_);
        if (environment_) screen->setEnvironment(*environment_);
        if (services_.config) screen->setServices(services_);
        return screen;
    }

    std::shared_ptr<AppViewController> sharedAppViewController() {
        return std::static_pointer_cast<AppViewController>(shared_from_this());
    }

private:
    std::shared_ptr<ScreenRouter> router_;
    std::optional<Environment> environment_;
    AppServices services_;
};

}  // namespace QVSite
