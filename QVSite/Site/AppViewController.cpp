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

}  // namespace QVSite
