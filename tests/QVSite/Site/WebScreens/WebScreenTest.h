#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "QVSite/App/AppScreenRouter.h"
#include "QVSite/App/Hosts.h"
#include "QVSite/Services/ConfigService.h"
#include "QVSite/Site/AccessToken.h"
#include "QVSite/Site/BaseViewController.h"
#include "QVSite/Site/QVViewController.h"
#include "QVSite/Site/WebScreenFlags.h"
#include "dispatch/MainQueue.h"
#include "foundation/CookieStorage.h"
#include "foundation/Keychain.h"
#include "foundation/UserDefaults.h"
#include "kits/Reachability.h"
#include "support/IoWait.h"
#include "support/ScratchBundle.h"
#include "support/ScriptEvaluation.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "support/WebFixture.h"
#include "support/app/FakePassportApi.h"
#include "support/app/FakePlatform.h"
#include "support/app/FakeSitePages.h"
#include "support/app/TestEnvironment.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/NavigationItem.h"
#include "ui/controllers/Window.h"
#include "ui/views/Label.h"
#include "web/Engine.h"

namespace webscreens {

// Site screens in the real engine against the fake platform, under the site URL
// https://<web host>/, with a fresh sandbox, bundle, data store and shell flags.
class WebScreenTest : public testsupport::UiTest, public testsupport::WebWaits {
protected:
    void SetUp() override {
        UiTest::SetUp();
        std::string error;
        if (!web::Engine::start(&error)) {
            FAIL() << error;
        }
        fixture = std::make_unique<testsupport::WebFixture>(std::make_unique<testsupport::FakePlatform>());
        pages = std::make_unique<testsupport::FakeSitePages>(fixture->platform());
        passport = std::make_unique<testsupport::FakePassportApi>(fixture->platform());
        store = std::make_unique<QVSite::BaseViewController::DataStoreOverride>(fixture->dataStore());
        foundation::UserDefaults::standard().set(QVSite::SiteIdentity::siteUrlKey,
                                                 testsupport::FakeSitePages::siteUrl());
        foundation::Keychain::shared().remove(QVSite::accessTokenKey());
        foundation::CookieStorage::shared().removeAll();
        QVSite::firstPageShown = false;
        QVSite::noticeNotYetRequested = false;
    }
    void TearDown() override {
        if (HasFailure() && fixture) {
            for (const auto& screen : screens) {
                if (auto site = std::dynamic_pointer_cast<QVSite::BaseViewController>(screen); site && site->webView())
                    std::cerr << site->className() << ": " << loadReport(*site->webView(), *site) << "\n";
            }
        }
        shown_.assign(screens.begin(), screens.end());
        if (navigation)
            shown_.insert(shown_.end(), navigation->viewControllers().begin(), navigation->viewControllers().end());
        if (window) window->setRootViewController(nullptr);
        window.reset();
        navigation.reset();
        screens.clear();
        dispatch::MainQueue::shared().drain();
        store.reset();
        passport.reset();
        pages.reset();
        fixture.reset();
        UiTest::TearDown();
    }
    // A screen lives on until its page has answered it. Such a late answer would reach the next
    // case (a page shown sets the run's first-page flag), so a case ends when its screens have,
    // including those its own fixture held; the run's flags are reset only then.
    ~WebScreenTest() override {
        // Transitions still under way hold their screens until they end.
        settle();
        auto released = [&] {
            return std::all_of(shown_.begin(), shown_.end(), [](const auto& screen) { return screen.expired(); });
        };
        if (!waitFor(released)) {
            for (const auto& screen : shown_) {
                if (auto held = screen.lock()) ADD_FAILURE() << held->className() << " is still held after its case";
            }
        }
        QVSite::firstPageShown = false;
        QVSite::noticeNotYetRequested = true;
    }

    // The screen as the root of a navigation controller in the key window.
    template <class Screen>
    std::shared_ptr<Screen> showScreen(std::shared_ptr<Screen> screen) {
        screens.push_back(screen);
        if constexpr (std::is_base_of_v<QVSite::AppViewController, Screen>) router->routed(screen);
        navigation = ui::NavigationController::create(screen);
        window = showInWindow(navigation);
        return screen;
    }

    static std::string evaluateText(web::WebView& view, const std::string& script) {
        auto answer = evaluate(view, script);
        return answer.result ? answer.result->rawString() : std::string("<none>");
    }

    // The text of the screen's title label ("" when it has none).
    static std::string titleOf(ui::ViewController& screen) {
        auto label = std::dynamic_pointer_cast<ui::Label>(screen.navigationItem()->titleView());
        return label ? label->text() : std::string();
    }

    // Waits until the screen's web view has finished a load of a URL that starts with prefix.
    // A wait that ends without it says where the load stood, for a failure seen only once.
    bool waitForPage(QVSite::BaseViewController& screen, const std::string& prefix) {
        auto web = screen.webView();
        bool loaded = waitFor([&] {
            return !web->isLoading() && web->url().starts_with(prefix) && screen.reloadURL &&
                   screen.reloadURL->starts_with(prefix);
        });
        if (!loaded) ADD_FAILURE() << "no page under " << prefix << "\n" << loadReport(*web, screen);
        return loaded;
    }
    std::string loadReport(web::WebView& web, QVSite::BaseViewController& screen) const {
        std::ostringstream report;
        report << "web view: url=" << web.url() << " loading=" << web.isLoading()
               << " progress=" << web.estimatedProgress() << " reloadURL=" << screen.reloadURL.value_or("<unset>")
               << " title=" << web.title() << " shown title=" << titleOf(screen) << "\n";
        auto destinations = fixture->proxy().destinations();
        report << "proxy: " << destinations.size() << " connections";
        for (std::size_t at = destinations.size() > 8 ? destinations.size() - 8 : 0; at < destinations.size(); ++at)
            report << " " << destinations[at];
        report << "\nplatform, last requests:";
        auto requests = fixture->platform().requests();
        for (std::size_t at = requests.size() > 8 ? requests.size() - 8 : 0; at < requests.size(); ++at)
            report << "\n  " << requests[at].method << " " << requests[at].host << requests[at].rawPath;
        return report.str();
    }

    // Whether a label with this text shows anywhere under view.
    static bool showsText(const std::shared_ptr<ui::View>& view, const std::string& text) {
        if (auto label = std::dynamic_pointer_cast<ui::Label>(view); label && label->text() == text) return true;
        for (const auto& child : view->subviews()) {
            if (showsText(child, text)) return true;
        }
        return false;
    }

    bool requested(const std::string& host, const std::string& path) const {
        for (const auto& request : fixture->platform().requests()) {
            if (request.host == host && request.path == path) return true;
        }
        return false;
    }

    testsupport::TemporaryHome home;
    testsupport::TestEnvironment environment;
    testsupport::ScratchBundle bundle{{{"QVSiteId", testsupport::ScratchBundle::text("10001")},
                                       {"CFBundleDisplayName", testsupport::ScratchBundle::text("演示站")}}};
    kits::Reachability::Override reachable{kits::NetworkStatus::reachableViaWiFi};
    std::unique_ptr<testsupport::WebFixture> fixture;
    std::unique_ptr<testsupport::FakeSitePages> pages;
    std::unique_ptr<testsupport::FakePassportApi> passport;
    std::unique_ptr<QVSite::BaseViewController::DataStoreOverride> store;
    // The app's router, handed to the screens the tests make.
    std::shared_ptr<QVSite::AppScreenRouter> router =
        QVSite::AppScreenRouter::create(environment, environment.services());
    std::vector<std::shared_ptr<ui::ViewController>> screens;
    std::vector<std::weak_ptr<ui::ViewController>> shown_;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

}  // namespace webscreens
