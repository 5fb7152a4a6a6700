#pragma once

#include <memory>

namespace QVSite {

class ConfigService;
class PluginService;

// The app's own services, one of each per app: the configuration service and the page
// plug-in service. The application delegate makes them from the environment at start-up and
// hands them, beside the environment, to the screens it makes, which hand them on to theirs;
// tests make their own per case. Shared, so that work still answering (a reply, a page's
// script) keeps them until it is done.
struct AppServices {
    std::shared_ptr<ConfigService> config;
    std::shared_ptr<PluginService> plugins;
};

}  // namespace QVSite
