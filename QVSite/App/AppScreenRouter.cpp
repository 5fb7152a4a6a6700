/*
 * Makes the app's screens and equips them to open further ones. Nearly all pass through routed(),
 * which sets this router, the environment and the services after the screen is created, so a
 * screen's create cannot use them yet. routed() calls shared_from_this, so the router must be
 * owned by a shared_ptr, as create arranges.
 */
#include "QVSite/App/AppScreenRouter.h"

#include "QVSite/Host/HostIntroController.h"
#include "QVSite/Audience/AudienceViewController.h"
#include "QVSite/Live/List/QVLiveController.h"
#include "QVSite/Site/NoneNavViewController.h"
#include "QVSite/Site/QVCommController.h"
#include "QVSite/Chrome/SettingsController.h"
#include "QVSite/Share/SiteShareViewController.h"

namespace QVSite {

std::shared_ptr<AppViewController> AppScreenRouter::forumScreen(const std::string& url) {
    return routed(QVCommController::create(url));
}

std::shared_ptr<AppViewController> AppScreenRouter::barlessScreen(const std::string& url) {
    return routed(NoneNavViewController::create(url));
}

std::shared_ptr<ui::ViewController> AppScreenRouter::shareScreen(std::shared_ptr<ShareSite> shareSite) {
    // The exception to routed(): this screen is answered as a plain view controller, and receives
    // the environment and the plug-in service as it is created. It gets no router.
    return SiteShareViewController::create(environment_, services_.plugins, std::move(shareSite));
}

std::shared_ptr<AppViewController> AppScreenRouter::settingsScreen() {
    return routed(std::make_shared<SettingsController>());
}

std::shared_ptr<AppViewController> AppScreenRouter::liveRoomsScreen(const std::string& siteId,
                                                                    const std::string& memberId) {
    return routed(QVLiveController::create(siteId, memberId));
}

std::shared_ptr<AppViewController> AppScreenRouter::broadcastFormScreen(const std::string& siteId,
                                                                        const std::string& streamName,
                                                                        std::shared_ptr<LiveUser> user,
                                                                        std::shared_ptr<LiveRoom> room) {
    return routed(HostIntroController::create(siteId, streamName, std::move(user), std::move(room)));
}

std::shared_ptr<AppViewController> AppScreenRouter::audienceScreen(std::shared_ptr<LiveRoom> room,
                                                                   std::shared_ptr<LiveUser> user) {
    // The device's screen is passed in directly, because routed() sets the environment only once
    // create has returned.
    return routed(AudienceViewController::create(std::move(room), std::move(user), environment_.screen));
}

}  // namespace QVSite
