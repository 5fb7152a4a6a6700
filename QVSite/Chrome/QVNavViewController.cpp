/*
 * Gives a site screen the navigation its type asks for: a menu button for t1, t2 and t6, hidden
 * bars for t3, a bottom tab bar for t4, a top swipe bar for t5 and a drop-down menu for t6.
 * setupQVNav builds it, and fixLeftMenu runs again after each finished page load. A choice in a
 * bar or menu ends in didSelectNavItemWithIndex, which loads the item's link. The items come from
 * the configuration kept at construction, while theme and menu button colours are read afresh from
 * the service. currentView remembers the highlighted tab or label.
 */
#include "QVSite/Chrome/QVNavViewController.h"

#include <algorithm>

#include "QVSite/Chrome/AppFont.h"
#include "QVSite/Services/ConfigService.h"
#include "QVSite/Services/PluginService.h"
#include "QVSite/Chrome/QVSliderMenuController.h"
#include "QVSite/Services/SiteConfig.h"
#include "kits/DropDownMenu.h"
#include "kits/SlideMenuController.h"
#include "ui/controllers/Application.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/views/CollectionViewCell.h"
#include "ui/graphics/Color.h"
#include "ui/text/Font.h"
#include "ui/views/Label.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/NavigationItem.h"
#include "ui/controllers/Screen.h"

namespace QVSite {

namespace {

constexpr double kTopbarHeight = 40;
constexpr const char* kGrey = "999999";
constexpr const char* kDarkGrey = "#5e5b5b";

ui::Color hex(const std::string& text) { return ui::Color::fromHexString(text); }

// At most five items share the screen's width; none take no room at all.
double itemWidth(std::size_t count, double screenWidth) {
    // On a 375-point screen 3 items get 125 points each; 8 items get 75 each, and the last three
    // lie beyond the edge until scrolled to.
    const std::size_t columns = std::min<std::size_t>(count, 5);
    return columns == 0 ? 0 : screenWidth / static_cast<double>(columns);
}

// Null past the end, so a bar asking for such a row draws an empty title.
std::shared_ptr<NavItem> itemAt(const SiteConfig& config, std::size_t index) {
    return index < config.navItems.size() ? config.navItems[index] : nullptr;
}

}  // namespace

// navType_ is read from siteConfig_, so siteConfig_ must stay declared before it in the class:
// members are initialised in declaration order, not in the order of this list. Without a
// configuration the type is empty.
QVNavViewController::QVNavViewController(const Environment& environment, const AppServices& services,
                                         const std::string& url)
    : QVViewController(url),
      application_(environment.application),
      siteConfig_(services.config->siteConfig()),
      navType_(siteConfig_ ? siteConfig_->navType : std::string()) {}

bool QVNavViewController::iconsOn(const SiteConfig& config) { return configService().checkIconFont(config); }

// t3 is left out on purpose of the layout: it has the side menu, but its navigation bar is hidden
// and could not show a button.
bool QVNavViewController::hasMenuButton(const std::string& type) {
    return type == "t1" || type == "t2" || type == "t6";
}

bool QVNavViewController::isOwnItemURL(const std::string& url) const {
    return siteConfig_ && siteConfig_->listsItemURL(url);
}

// The side menu belongs to the surrounding container, so it has to be told which screen gets its
// choices; the screen that called last gets them. Outside a container, or with another kind of
// left menu, nothing changes.
void QVNavViewController::connectSideMenu() {
    auto container = kits::SlideMenuController::of(*this);
    if (!container) return;
    if (auto menu = std::dynamic_pointer_cast<QVSliderMenuController>(container->leftMenuViewController())) {
        menu->setNavItemDelegate(std::static_pointer_cast<NavItemDelegate>(sharedRootScreen()));
    }
}

bool QVNavViewController::isOnTop() {
    auto navigation = navigationController();
    // With no navigation controller no screen can be pushed over this one, so it counts as on top.
    return !navigation || navigation->topViewController().get() == this;
}

// Meant to run once per screen: the tab and swipe bars each take their height off the web view and
// add a new view, so a second call would do both again. Types without a bar go straight to
// fixLeftMenu.
void QVNavViewController::setupQVNav() {
    const std::string type = navType();
    if (type == "t4") {
        setupTabbar();
    } else if (type == "t5") {
        setupTopbar();
    } else if (type == "t6") {
        setupDropMenu();
    }
    fixLeftMenu();
}

// Runs after every page load as well as at setup, so each step must bear repeating: the button is
// replaced, not added, and the web view gets a fixed frame, not a reduced one.
void QVNavViewController::fixLeftMenu() {
    const std::string type = navType();
    if (hasMenuButton(type) || type == "t3") connectSideMenu();
    if (hasMenuButton(type)) {
        navigationItem()->setLeftBarButtonItem(nullptr);
        auto button = menuBtnWithIcon(menuIcon, configService().siteConfig()->subColor);
        navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::withCustomView(button), false);
    } else if (type == "t3") {
        webView()->setFrame(view()->bounds());
        // A late page answer must not hide the status bar of a screen pushed over this one.
        if (isOnTop()) application_.setStatusBarHidden(true, false);
    }
}

// The icon is text in the icon font, so the title colour colours it. If the font is not installed
// the system font of the same size is used.
std::shared_ptr<ui::Button> QVNavViewController::menuBtnWithIcon(const std::string& icon, const std::string& color) {
    auto button = ui::Button::create({{0, 0}, {34, 34}}, ui::ButtonType::Custom);
    button->titleLabel()->setFont(ui::Font::named("icomoon", 34).value_or(ui::Font::system(34)));
    button->setTitleColor(ui::Color::fromHexString(color), ui::ControlStateNormal);
    button->setTitle(icon, ui::ControlStateNormal);
    button->addTarget(sharedRootScreen(), &QVNavViewController::menuBtnAction, ui::ControlEventTouchUpInside);
    return button;
}

void QVNavViewController::menuBtnAction() {
    const std::string type = navType();
    if (type == "t1" || type == "t2" || type == "t3") {
        if (auto container = kits::SlideMenuController::of(*this)) container->toggleLeft();
    } else if (type == "t6") {
        toggleDropMenu();
    }
}

void QVNavViewController::didSelectNavItemWithIndex(int64_t index) {
    // This screen's items, not the newest ones: the side menu and the bars show these.
    if (index < 0 || static_cast<uint64_t>(index) >= siteConfig_->navItems.size()) return;
    const auto& item = *siteConfig_->navItems[static_cast<size_t>(index)];
    // Such an entry leads nowhere, so choosing it leaves the current page in place.
    if (item.link.empty() || item.link == "javascript:;") return;
    loadLink(item.loadableLink());
}

// For t3 this hides both bars, and viewWillDisappear brings them back; the two must stay a pair,
// or the next screen would be left without its bars.
void QVNavViewController::viewWillAppear(bool animated) {
    QVViewController::viewWillAppear(animated);
    if (navType() != "t3") return;
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true, animated);
    application_.setStatusBarHidden(true, false);
}

void QVNavViewController::viewWillDisappear(bool animated) {
    QVViewController::viewWillDisappear(animated);
    // The same test as in viewWillAppear, so other types never have their bars changed here.
    if (navType() != "t3") return;
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
    application_.setStatusBarHidden(false, false);
}

void QVNavViewController::didFinishNavigation(web::WebView& webView) {
    QVViewController::didFinishNavigation(webView);
    // Called after the base class has handled the page, so that the button and the t3 frame set
    // here are the last word.
    fixLeftMenu();
}

// The bottom tab bar.

void QVNavViewController::setupTabbar() {
    const double height = iconsOn(*siteConfig_) ? 50 : 40;
    const std::size_t count = siteConfig_->navItems.size();
    const double width = environment().screen.bounds().width();

    auto web = webView();
    ui::Rect frame = web->frame();
    // The bar takes its place from the shortened web view: one 603 high at y 0 becomes 553 with
    // icons, and the 50-point bar fills 553 to 603.
    web->setFrame({{0, frame.minY()}, {frame.width(), frame.height() - height}});

    ui::CollectionViewFlowLayout layout;
    layout.scrollDirection = ui::ScrollDirection::Horizontal;
    // Without items the width would be 0, so the layout keeps its own default size.
    if (count > 0) layout.itemSize = {itemWidth(count, width), height};
    layout.minimumInteritemSpacing = 0;
    layout.minimumLineSpacing = 0;
    layout.sectionInset = {};
    auto collection = ui::CollectionView::create({{0, web->frame().maxY()}, {width, height}}, layout);
    // Must come before the data source is set, as cellForItem asks for cells by this id.
    collection->registerClass<ui::CollectionViewCell>(tabbarCellId);
    auto self = sharedRootScreen();
    collection->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    collection->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    collection->setShowsHorizontalScrollIndicator(false);
    collection->setBounces(true);
    collection->setContentOffset({0, 0});
    collection->setPagingEnabled(false);
    collection->setBackgroundColor(hex("#fafafa"));
    view()->addSubview(collection);
}

std::size_t QVNavViewController::numberOfItems(ui::CollectionView&, std::size_t) {
    return siteConfig_->navItems.size();
}

std::shared_ptr<ui::CollectionViewCell> QVNavViewController::cellForItem(ui::CollectionView& collection,
                                                                         const ui::IndexPath& indexPath) {
    // A reused cell still carries the labels of its last item; they are taken off below, or new
    // ones would pile up over them.
    auto cell = std::static_pointer_cast<ui::CollectionViewCell>(collection.dequeueReusableCell(tabbarCellId));
    const auto old = cell->contentView()->subviews();  // a copy: removing changes the list
    for (const auto& subview : old) subview->removeFromSuperview();

    const bool icons = iconsOn(*siteConfig_);
    auto item = itemAt(*siteConfig_, indexPath.row);
    // The current tab is found by the page's address, not by the last tap, so it also fits pages
    // reached in other ways.
    const bool current = item && item->matchesURL(pluginService().currentPageURL());
    // Keeps the collection's own selection in step with the colour, so that choosing another tab
    // can deselect this one.
    if (current) collection.selectItem(indexPath, false, true);
    const ui::Color color = hex(current ? configService().siteConfig()->themeColor : kGrey);
    const double width = collection.layout().itemSize.width;

    // With icons the title takes y 33 to 43 of the 50-point bar, under the icon; alone it takes 5
    // to 35 of the 40-point bar.
    auto title = ui::Label::create(icons ? ui::Rect{{0, 33}, {width, 10}} : ui::Rect{{0, 5}, {width, 30}});
    title->setFont(appFont(16));
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setText(item ? item->title : std::string());
    title->setTextColor(color);
    cell->contentView()->addSubview(title);

    if (current) {
        currentView = cell;
    } else if (currentView == cell) {
        // A reused cell that showed the current tab no longer does.
        currentView = nullptr;
    }

    if (icons) {
        // Centred in the cell: at a width of 75 the 40-point label starts at 17.5.
        auto icon = ui::Label::create({{(width - 40) / 2, 0}, {40, 35}});
        icon->setFont(ui::Font::named("icomoon", 30).value_or(ui::Font::system(30)));
        icon->setTextAlignment(ui::TextAlignment::Center);
        icon->setText(item ? item->icon : std::string());
        icon->setTextColor(color);
        cell->contentView()->addSubview(icon);
        // Replaces the 16-point font set above, which is for a title without an icon.
        title->setFont(appFont(11));
    }
    return cell;
}

// A collection cell keeps its labels in its content view, any other view directly; views that are
// not labels keep their colour.
void QVNavViewController::colourLabels(ui::View& cell, const ui::Color& color) {
    auto content = std::dynamic_pointer_cast<ui::CollectionViewCell>(cell.shared_from_this());
    for (const auto& subview : content ? content->contentView()->subviews() : cell.subviews()) {
        if (auto label = std::dynamic_pointer_cast<ui::Label>(subview)) label->setTextColor(color);
    }
}

void QVNavViewController::didSelectItem(ui::CollectionView& collection, const ui::IndexPath& indexPath) {
    auto cell = collection.cellForItemAt(indexPath);
    // A cell that is not on screen cannot be coloured, and its link is not loaded either.
    if (!cell) return;
    // Greys the old tab before the new one is coloured. Tapping the current tab again skips this
    // but still loads its link.
    if (currentView && currentView != cell) colourLabels(*currentView, hex(kGrey));
    colourLabels(*cell, hex(configService().siteConfig()->themeColor));
    currentView = cell;
    didSelectNavItemWithIndex(static_cast<int64_t>(indexPath.row));
}

void QVNavViewController::didDeselectItem(ui::CollectionView& collection, const ui::IndexPath& indexPath) {
    // A cell out of view needs nothing here, since cellForItem colours it anew when it is shown.
    if (auto cell = collection.cellForItemAt(indexPath)) colourLabels(*cell, hex(kGrey));
}

// The top swipe bar.

void QVNavViewController::setupTopbar() {
    auto web = webView();
    ui::Rect frame = web->frame();
    // Moves the web view down and shortens it by the same 40 points, so its bottom edge stays: 603
    // high at y 0 becomes 563 high at y 40.
    web->setFrame({{0, frame.minY() + kTopbarHeight}, {frame.width(), frame.height() - kTopbarHeight}});
    auto swipe = kits::SwipeView::create({{0, 0}, {view()->bounds().width(), kTopbarHeight}});
    view()->addSubview(swipe);
    auto self = sharedRootScreen();
    swipe->setDataSource(std::static_pointer_cast<kits::SwipeViewDataSource>(self));
    swipe->setDelegate(std::static_pointer_cast<kits::SwipeViewDelegate>(self));
    swipe->setTapMakesCurrent(true);
    swipe->setPagingEnabled(false);
    swipe->setBounces(true);
    swipe->setBackgroundColor(ui::Color::white());
}

ui::Size QVNavViewController::getItemSize() {
    return {itemWidth(siteConfig_->navItems.size(), environment().screen.bounds().width()), kTopbarHeight};
}

std::size_t QVNavViewController::numberOfItems(kits::SwipeView&) { return siteConfig_->navItems.size(); }

ui::Size QVNavViewController::itemSize(kits::SwipeView&) { return getItemSize(); }

// Makes a blank label that suits any item, which is why the index is unused; updateCellView fills
// in the text.
std::shared_ptr<ui::View> QVNavViewController::viewForItem(kits::SwipeView&, std::size_t) {
    auto label = ui::Label::create({{0, 0}, {getItemSize().width, kTopbarHeight}});
    label->setFont(appFont(14));
    label->setTextColor(hex(kDarkGrey));
    label->setBackgroundColor(ui::Color::white());
    return label;
}

void QVNavViewController::updateView(kits::SwipeView&, ui::View& view, const ui::IndexPath& indexPath) {
    updateCellView(view, indexPath, false);
}

// The swipe bar tells the current item apart only by calling this method instead of updateView.
void QVNavViewController::updateCurrentView(kits::SwipeView&, ui::View& view, const ui::IndexPath& indexPath) {
    updateCellView(view, indexPath, true);
}

void QVNavViewController::didSelectItem(kits::SwipeView&, const ui::IndexPath& indexPath) {
    didSelectNavItemWithIndex(static_cast<int64_t>(indexPath.row));
}

void QVNavViewController::updateCellView(ui::View& view, const ui::IndexPath& indexPath, bool isCurrent) {
    auto label = std::dynamic_pointer_cast<ui::Label>(view.shared_from_this());
    if (!label) return;
    if (isCurrent) {
        // currentView is a general view, hence the cast. The old label is greyed here because the
        // bar may not update it by itself; the label being updated is passed over.
        if (auto previous = std::dynamic_pointer_cast<ui::Label>(currentView); previous && previous != label) {
            previous->setTextColor(hex(kDarkGrey));
        }
        label->setTextColor(hex(configService().siteConfig()->themeColor));
        currentView = label;
    } else {
        label->setTextColor(hex(kDarkGrey));
    }
    label->setTextAlignment(ui::TextAlignment::Center);
    auto item = itemAt(*siteConfig_, indexPath.row);
    label->setText(item ? item->title : std::string());
}

// The drop-down menu.

void QVNavViewController::setupDropMenu() {
    // Both lists follow the order of navItems, so a chosen row is also the item's index. Only one
    // of them is used, depending on whether icons are on.
    std::vector<std::pair<std::string, std::shared_ptr<ui::Image>>> pairs;
    std::vector<std::string> titles;
    for (const auto& item : siteConfig_->navItems) {
        auto image = pluginService().renderTextImage(item->icon, "icomoon", 16, hex(kDarkGrey));
        pairs.emplace_back(item->title, image);
        titles.push_back(item->title);
    }
    auto menu =
        iconsOn(*siteConfig_) ? kits::DropDownMenu::withTitlesAndImages(pairs) : kits::DropDownMenu::withTitles(titles);
    menu->setRowHeight(45);
    menu->setFontSize(15);
    menu->setFontName(appFontName());
    menu->setMenuBackgroundColor(ui::Color::white());
    menu->setTextColor(hex(kDarkGrey));
    menu->setMaskColor(ui::Color::black());
    menu->setMaskAlpha(0.3);
    menu->setAnimated(false);
    menu->setShowsCheckmark(false);
    menu->setHidesOnSelection(true);
    menu->setBounces(false);
    menu->setSeparatorColor(hex("#CFCFCF"));
    // Weak because the screen keeps the menu in dropMenu and the menu keeps this handler; a strong
    // reference would hold both in memory.
    std::weak_ptr<QVNavViewController> weak = sharedRootScreen();
    menu->setSelectionHandler([weak](const ui::IndexPath& indexPath) {
        if (auto screen = weak.lock()) screen->didSelectNavItemWithIndex(static_cast<int64_t>(indexPath.row));
    });
    // Only stored here; it comes on screen when toggleDropMenu shows it.
    dropMenu = menu;
}

void QVNavViewController::toggleDropMenu() {
    if (!dropMenu) return;
    // Being inside this view is what counts as open, so no separate flag has to follow a menu that
    // hides itself after a choice.
    if (dropMenu->isDescendantOf(view().get())) {
        dropMenu->hide();
    } else {
        dropMenu->showFromView(view());
    }
}

}  // namespace QVSite
