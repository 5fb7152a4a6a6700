#pragma once

#include <memory>
#include <string>

namespace ui {
class ViewController;
}

namespace QVSite {

class AppViewController;
class ShareSite;
class LiveRoom;
class LiveUser;

// Decides which screen a link or a choice opens. Screens hold one and ask it for the
// screen to push or present, so that a base screen never names its subclasses or the
// screens of another part of the app. The one the app uses is made where the main
// screen is made and handed on to every screen it opens.
class ScreenRouter {
public:
    virtual ~ScreenRouter() = default;

    // The forum's web screen for a forum link.
    virtual std::shared_ptr<AppViewController> forumScreen(const std::string& url) = 0;
    // The web screen without chrome of its own, for pages outside the site's navigation.
    virtual std::shared_ptr<AppViewController> barlessScreen(const std::string& url) = 0;
    // The share sheet for a page.
    virtual std::shared_ptr<ui::ViewController> shareScreen(std::shared_ptr<ShareSite> shareSite) = 0;
    // The settings screen.
    virtual std::shared_ptr<AppViewController> settingsScreen() = 0;
    // The list of live rooms for a member of a site.
    virtual std::shared_ptr<AppViewController> liveRoomsScreen(const std::string& siteId,
                                                               const std::string& memberId) = 0;
    // The form that starts a broadcast in a new room.
    virtual std::shared_ptr<AppViewController> broadcastFormScreen(const std::string& siteId,
                                                                   const std::string& streamName,
                                                                   std::shared_ptr<LiveUser> user,
                                                                   std::shared_ptr<LiveRoom> room) = 0;
    // The screen a visitor watches a room on.
    virtual std::shared_ptr<AppViewController> audienceScreen(std::shared_ptr<LiveRoom> room,
                                                              std::shared_ptr<LiveUser> user) = 0;
};

}  // namespace QVSite
