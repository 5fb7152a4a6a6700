/*
 * Checks a link, then shows it in one of two ways chosen by system version.
 */
#include "QVSite/Site/LinkOpener.h"

#include "QVSite/App/Hosts.h"
#include "foundation/Url.h"
#include "kits/InAppBrowserController.h"
#include "ui/controllers/SystemInfo.h"

namespace QVSite {

void LinkOpener::openAdLink(const std::string& link, AppViewController& presenter) {
    const std::string target = link.empty() ? std::string(Hosts::mobileRoot) : link;
    if (!target.starts_with("http")) return;
    auto url = foundation::Url::parse(target);
    // The prefix test alone would let "httpfoo:x" through.
    if (!url || !url->isHttp()) return;
    if (ui::SystemInfo::isAtLeast(9)) {
        // When no browser can be made nothing opens; the web screen is not tried instead.
        if (auto browser = kits::InAppBrowserController::create(*url)) presenter.present(browser, true);
        return;
    }
    if (auto router = presenter.router()) presenter.present(router->barlessScreen(target), true);
}

}  // namespace QVSite
