/*
 * Builds the configuration service first, because the plug-in service is constructed with it and
 * must share that same instance.
 */
#include "QVSite/App/AppServicesFactory.h"

#include "QVSite/Services/ConfigService.h"
#include "QVSite/Services/PluginService.h"

namespace QVSite {

AppServices makeAppServices(const Environment& environment) {
    auto config = std::make_shared<ConfigService>(environment);
    auto plugins = std::make_shared<PluginService>(environment, config);
    return {std::move(config), std::move(plugins)};
}

}  // namespace QVSite
