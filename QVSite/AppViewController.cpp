/*
 * Default actions for leaving a screen; going back does nothing outside a navigation controller,
 * nor does the right button.
 */
#include "QVSite/AppViewController.h"

#include "ui/NavigationController.h"

namespace QVSite {

void AppViewController::popViewController() {
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

void AppViewController::dismissViewController() { dismiss(true); }

void AppViewController::rightNavTappedWithSender(ui::Button&) {}

}  // namespace QVSite
