/*
 * Gives screens their default button actions and guards what was handed in: the getters throw,
 * naming the class, instead of returning something unset.
 */
#include "QVSite/Site/AppViewController.h"

#include <stdexcept>

#include "ui/controllers/NavigationController.h"

namespace QVSite {

void AppViewController::popViewController() {
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

void AppViewController::dismissViewController() { dismiss(true); }

void AppViewController::rightNavTappedWithSender(ui::Button&) {}

const Environment& AppViewController::environment() const {
    if (!environment_) throw std::logic_error(className() + " was made without an environment");
    return *environment_;
}

const AppServices& AppViewController::services() const {
    // Both pointers are required, because configService() and pluginService() dereference them
    // without a check of their own.
    if (!services_.config || !services_.plugins)
        throw std::logic_error(className() + " was made without the app's services");
    return services_;
}

}  // namespace QVSite
