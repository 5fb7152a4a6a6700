#pragma once

#include <memory>

#include "QVSite/App/Environment.h"
#include "QVSite/Services/AppServices.h"
#include "QVSite/Site/ScreenRouter.h"

namespace QVSite {

// The app's screens for each link and choice. Every screen it makes gets this
// router, so that the screens opened from there route the same way.
class AppScreenRouter : public ScreenRouter, public std::enable_shared_from_this<AppScreenRouter> {
public:
    AppScreenRouter(const Environment& environment, AppServices services)
        : environment_(environment), services_(std::move(services)) {}
    static std::shared_ptr<AppScreenRouter> create(const Environment& environment, AppServices services) {
        return std::make_shared<AppScreenRouter>(environment, std::move(services));
    }

    std::shared_ptr<AppViewController> forumScreen(const std::string& url) override;
    std::shared_ptr<AppViewController> barlessScreen(const std::string& url) override;
    std::shared_ptr<ui::ViewController> shareScreen(std::shared_ptr<ShareSite> shareSite) override;
    std::shared_ptr<AppViewController> settingsScreen() override;
    std::shared_ptr<AppViewController> liveRoomsScreen(const std::string& siteId, const std::string& memberId) override;
    std::shared_ptr<AppViewController> broadcastFormScreen(const std::string& siteId, const std::string& streamName,
                                                           std::shared_ptr<LiveUser> user,
                                                           std::shared_ptr<LiveRoom> room) override;
    std::shared_ptr<AppViewController> audienceScreen(std::shared_ptr<LiveRoom> room,
                                                      std::shared_ptr<LiveUser> user) override;

    // Hands this router, the environment and the app's services to a screen made elsewhere
    // (the main screen), and answers it.
    template <class Screen>
    std::shared_ptr<Screen> routed(std::shared_ptr<Screen> screen) {
        screen->setRouter(shared_from_this());
        screen->setEnvironment(environment_);
        screen->setServices(services_);
        return screen;
    }

private:
    const Environment environment_;
    const AppServices services_;
};

}  // namespace QVSite
