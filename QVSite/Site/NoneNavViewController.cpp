/*
 * Adds a back button as soon as the view has loaded; going back steps through the web view's
 * history first and pops the screen only when none is left.
 */
#include "QVSite/Site/NoneNavViewController.h"

#include "QVSite/Chrome/NavigationBarHelpers.h"
#include "ui/controllers/NavigationController.h"

namespace QVSite {

void NoneNavViewController::viewDidLoad() {
    QVViewController::viewDidLoad();
    setupBackButton(*this);
}

void NoneNavViewController::popViewController() {
    auto web = webView();
    if (web->canGoBack()) {
        web->goBack();
        return;
    }
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

}  // namespace QVSite
