#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/App/Environment.h"
#include "QVSite/Chrome/NavItemDelegate.h"
#include "QVSite/Services/SiteConfig.h"
#include "QVSite/Site/QVViewController.h"
#include "kits/SwipeView.h"
#include "ui/controls/Button.h"
#include "ui/views/CollectionView.h"
#include "ui/views/View.h"

namespace kits {
class DropDownMenu;
}

namespace QVSite {

// The root screen: the site screen on the site's URL, with the navigation chrome
// the site configuration's navigation type asks for: a menu button for the side
// menu ("t1", "t2"), a full-screen page ("t3"), a bottom tab bar ("t4"), a top
// swipe bar ("t5") or a drop-down menu ("t6"). The configuration is the one the main
// screen was built with, taken when this screen is made: its type and its items hold
// for the screen's whole life (a fetched configuration takes effect at the next start),
// so that a chosen row, tab, title or entry loads the link of the item it shows, in this
// screen's page. The chrome is built once, when the view loads; its colours follow the
// configuration of the moment.
class QVNavViewController : public QVViewController,
                            public NavItemDelegate,
                            public ui::CollectionViewDataSource,
                            public ui::CollectionViewDelegate,
                            public kits::SwipeViewDataSource,
                            public kits::SwipeViewDelegate {
public:
    // The configuration is the services' site configuration of the moment.
    QVNavViewController(const Environment& environment, const AppServices& services, const std::string& url);
    static std::shared_ptr<QVNavViewController> create(const Environment& environment, const AppServices& services,
                                                       const std::string& url) {
        return std::make_shared<QVNavViewController>(environment, services, url);
    }

    std::string className() const override { return "QVNavViewController"; }
    bool isRootScreen() const override { return true; }
    // The items of this screen's configuration, which its bars and side menu load in place.
    bool isOwnItemURL(const std::string& url) const override;

    // Fields.
    // What shows the current item: the tab bar's cell or the swipe bar's label.
    std::shared_ptr<ui::View> currentView;
    std::shared_ptr<kits::DropDownMenu> dropMenu;

    // The configuration this screen was built with, for its whole life: the side menu
    // shows its items too, so that a row's index names the item the row shows.
    const std::shared_ptr<const SiteConfig>& siteConfig() const { return siteConfig_; }
    // The navigation type of this screen's chrome, for its whole life.
    const std::string& navType() const { return navType_; }

    void fixLeftMenu() override;
    void setupQVNav() override;

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    virtual void menuBtnAction();
    // NavItemDelegate: loads the link of this screen's item at index, unless it is empty or
    // "javascript:;".
    void didSelectNavItemWithIndex(int64_t index) override;

    // A finished load: what every site screen does, then the left menu again.
    void didFinishNavigation(web::WebView& webView) override;

    // The menu button: the icon text in the icon font, in the colour given as hex text.
    std::shared_ptr<ui::Button> menuBtnWithIcon(const std::string& icon, const std::string& color);

    // The bottom tab bar ("t4"): a collection of the items, the current one in the theme colour.
    virtual void setupTabbar();
    std::size_t numberOfItems(ui::CollectionView& collection, std::size_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& collection,
                                                        const ui::IndexPath& indexPath) override;
    void didSelectItem(ui::CollectionView& collection, const ui::IndexPath& indexPath) override;
    void didDeselectItem(ui::CollectionView& collection, const ui::IndexPath& indexPath) override;

    // The top swipe bar ("t5"): a strip of the items' titles.
    virtual void setupTopbar();
    ui::Size getItemSize();
    void updateCellView(ui::View& view, const ui::IndexPath& indexPath, bool isCurrent);
    std::size_t numberOfItems(kits::SwipeView& swipeView) override;
    ui::Size itemSize(kits::SwipeView& swipeView) override;
    std::shared_ptr<ui::View> viewForItem(kits::SwipeView& swipeView, std::size_t index) override;
    void updateView(kits::SwipeView& swipeView, ui::View& view, const ui::IndexPath& indexPath) override;
    void updateCurrentView(kits::SwipeView& swipeView, ui::View& view, const ui::IndexPath& indexPath) override;
    void didSelectItem(kits::SwipeView& swipeView, const ui::IndexPath& indexPath) override;

    // The drop-down menu ("t6"), opened and closed by the menu button.
    virtual void setupDropMenu();
    virtual void toggleDropMenu();

    inline static const std::string tabbarCellId = "TabbarCellId";

    // The glyph of the icon font that the menu button shows.
    inline static const std::string menuIcon = "\ue802";

    std::shared_ptr<QVNavViewController> sharedRootScreen() {
        return std::static_pointer_cast<QVNavViewController>(shared_from_this());
    }

private:
    // The side menu of the container holding this screen reports its rows here.
    void connectSideMenu();
    bool isOnTop();
    void colourLabels(ui::View& cell, const ui::Color& color);
    bool iconsOn(const SiteConfig& config);
    static bool hasMenuButton(const std::string& type);

    ui::Application& application_;
    const std::shared_ptr<const SiteConfig> siteConfig_;
    const std::string navType_;
};

}  // namespace QVSite
