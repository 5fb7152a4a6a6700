#pragma once

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "QVSite/Services/ConfigService.h"
#include "QVSite/Chrome/QVNavViewController.h"
#include "QVSite/Site/WebScreens/WebScreenTest.h"
#include "foundation/Json.h"
#include "foundation/UserDefaults.h"
#include "kits/SlideMenuController.h"
#include "ui/text/Font.h"
#include "ui/controllers/Snapshot.h"

namespace rootscreen {

// The root screen in the real engine against the fake platform, under a site
// configuration the test chooses.
class RootScreenTest : public webscreens::WebScreenTest {
protected:
    void SetUp() override {
        WebScreenTest::SetUp();
        // The scratch bundle ships no fonts: the icon font comes from the built resources.
        ui::Font::registerFontFile("icomoon", std::string(QV_RESOURCES_DIR) + "/icomoon.ttf");
    }

    // Makes `data` the site configuration every later read of this test's service sees, as a
    // newer configuration would.
    void useSiteConfig(const nlohmann::json& data) {
        foundation::UserDefaults::standard().set(QVSite::SiteConfigCache::siteConfigKey,
                                                 nlohmann::json{{"data", data}}.dump());
        environment.config().siteConfigCache().resetSiteConfigCache();
    }

    // The root screen for the site URL at the root of the main navigation stack, in the
    // slide-menu container when asked (as the application does for "t1" to "t3").
    std::shared_ptr<QVSite::QVNavViewController> showRoot(bool inContainer = false) {
        auto root = environment.handTo(QVSite::QVNavViewController::create(environment, environment.services(),
                                                                           testsupport::FakeSitePages::siteUrl()));
        screens.push_back(root);
        navigation = ui::NavigationController::create(root);
        if (inContainer) {
            container = kits::SlideMenuController::create(navigation, std::make_shared<ui::ViewController>());
            window = showInWindow(container);
        } else {
            window = showInWindow(navigation);
        }
        return root;
    }

    // Writes a snapshot of the window when QV_SNAPSHOT_DIR names a folder, to look at.
    void keepSnapshot(const std::string& name) {
        if (const char* folder = std::getenv("QV_SNAPSHOT_DIR")) {
            ui::writeSnapshot(*window, std::string(folder) + "/" + name + ".png");
        }
    }

    std::shared_ptr<kits::SlideMenuController> container;

    // A configuration of the type with one item per (title, link, icon).
    static nlohmann::json config(const std::string& type, const std::vector<std::array<std::string, 3>>& items = {}) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& item : items) list.push_back({{"title", item[0]}, {"link", item[1]}, {"icon", item[2]}});
        return {{"theme", {{"color-t", "#1dadea"}, {"color-b", "#ff8800"}}},
                {"nav", {{"nav_theme_type", type}, {"items", list}}}};
    }

    // n items titled "项目1".., linking to site pages "page?n=1".., with drawable icons.
    static std::vector<std::array<std::string, 3>> items(int n, const std::string& icon = "\uf015") {
        std::vector<std::array<std::string, 3>> list;
        for (int i = 1; i <= n; ++i) {
            list.push_back(
                {"项目" + std::to_string(i), testsupport::FakeSitePages::pageUrl("n=" + std::to_string(i)), icon});
        }
        return list;
    }
};

}  // namespace rootscreen
