#pragma once

#include <memory>
#include <string>

#include "web/UserContentController.h"
#include "web/WebsiteDataStore.h"

namespace web {

// What a web view is made with. Its controller and store may be shared by several web views.
struct WebViewConfiguration {
    std::shared_ptr<UserContentController> userContentController = UserContentController::create();
    // The default store when none is given.
    std::shared_ptr<WebsiteDataStore> websiteDataStore;
    // Appended to the engine's standard user agent, after a space.
    std::string applicationNameForUserAgent;
    bool mediaPlaybackRequiresUserAction = true;

    static std::shared_ptr<WebViewConfiguration> create() { return std::make_shared<WebViewConfiguration>(); }
};

}  // namespace web
