#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "QVSite/Site/AppViewController.h"
#include "QVSite/App/Environment.h"
#include "QVSite/Chrome/NavItemDelegate.h"
#include "QVSite/Services/SiteConfig.h"
#include "QVSite/Chrome/SiteNavTableViewCell.h"
#include "net/SimpleReply.h"
#include "ui/views/ImageView.h"
#include "ui/views/Label.h"
#include "ui/views/TableView.h"

namespace QVSite {

// The side menu of the slide-menu container: a header with the member's avatar
// and nickname that leads to the member's own page, and the site's navigation
// items, the ones whose link is the page shown marked in the highlight colour.
// A tap on an item goes to the navigation-item delegate (the root screen) and
// closes the menu. Each time it comes into view it reloads its rows and asks
// the community for the member's avatar and nickname.
class QVSliderMenuController : public AppViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    using SiteNavTableViewCell = QVSite::SiteNavTableViewCell;
    inline static const std::string cellId = "SiteNavCellId";
    inline static const std::string loginPrompt = "登录";
    static constexpr double rowHeight = 45;
    static constexpr double headerHeight = 160;

    // The rows come from the configuration the root screen was built with, which looks a
    // tapped row's index up in it.
    QVSliderMenuController(const Environment& environment, std::shared_ptr<const SiteConfig> siteConfig);
    std::string className() const override { return "QVSliderMenuController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    virtual void setupViews();
    virtual void personalPage();
    virtual std::shared_ptr<ui::View> headerView();

    // Refreshes the header with the member's access token, wherever it is found.
    void getAvatar();
    // Refreshes the header for this token: the default state for none, else what the
    // community answers (kept as it is when the answer is unusable).
    void getAvatar(const std::string& token);

    // Any thread: the community's answer to the profile request, for the menu held weakly
    // (never owned off the main thread). An unsuccessful reply is dropped; the rest is done
    // on the main queue, where a body that is not JSON, or a menu gone, drops it.
    static void handleProfileReply(dispatch::MainQueue& queue, std::weak_ptr<QVSliderMenuController> menu,
                                   const net::SimpleReply& reply);

    std::shared_ptr<NavItemDelegate> navItemDelegate() const { return navItemDelegate_.lock(); }
    void setNavItemDelegate(std::weak_ptr<NavItemDelegate> delegate) { navItemDelegate_ = std::move(delegate); }

    // ui::TableViewDataSource
    std::size_t numberOfRows(ui::TableView& table, std::size_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    // ui::TableViewDelegate
    double heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    std::shared_ptr<ui::TableView> tableView;
    // Two thirds of the screen's width: the one source of the menu's width, which the
    // main screen's container takes for its left panel.
    const double kSliderWidth;
    // The root screen's configuration: it gives the rows and the header's colours.
    const std::shared_ptr<const SiteConfig> siteConfig;
    std::shared_ptr<ui::ImageView> avatar;
    std::shared_ptr<ui::Label> name;

private:
    void closeMenus();
    void showSignedOut();
    void applyProfile(const foundation::Json& profile);

    std::weak_ptr<NavItemDelegate> navItemDelegate_;
    kits::ImageCache& images_;
    dispatch::MainQueue& queue_;
};

}  // namespace QVSite
