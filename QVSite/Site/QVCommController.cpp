/*
 * Lays out the forum screen's navigation bar as the page directs and sends the bar's taps back to
 * the page. Loading the screen leaves only the standard back button. A later setCommNav call
 * clears that and fills both sides according to the page type, which is also kept to decide what a
 * left tap does. The menu, logo, arrow and title buttons are reused from one layout to the next,
 * so the tap handlers of the first three are removed before being added again.
 */
#include "QVSite/Site/QVCommController.h"

#include "QVSite/Chrome/AppFont.h"
#include "QVSite/Chrome/NavigationBarHelpers.h"
#include "ui/graphics/Image.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/NavigationItem.h"

namespace QVSite {

QVCommController::QVCommController(const std::string& url) : QVViewController(url) {}

// Empties both the single-item and the list form on each side, so nothing from an earlier layout
// stays beside the new one.
void QVCommController::clearBarItems() {
    auto item = navigationItem();
    item->setRightBarButtonItem(nullptr);
    item->setRightBarButtonItems({});
    item->setLeftBarButtonItem(nullptr);
    item->setLeftBarButtonItems({});
}

void QVCommController::viewDidLoad() {
    QVViewController::viewDidLoad();
    clearBarItems();
    setupBackButton(*this);
}

void QVCommController::setCommNav(int64_t type, const std::string& title, const std::string& forumLogo) {
    clearBarItems();
    // Kept because commLeftBtnAction reads it later, when the logo or arrow is tapped.
    pageType = type;
    commNavLeftWithType(type, title, forumLogo);
    commNavRightWithType(type);
}

void QVCommController::commNavRightWithType(int64_t type) {
    auto self = std::static_pointer_cast<QVCommController>(shared_from_this());
    menu->setFrame({{0, 0}, {22, 22}});
    menu->setImage(ui::Image::named("commNavMenu"), ui::ControlStateNormal);
    menu->removeTargets(ui::ControlEventTouchUpInside);
    menu->addTarget(self, &QVCommController::rightMenu, ui::ControlEventTouchUpInside);
    auto space = ui::BarButtonItem::fixedSpace(-5);
    if (type == 2) {
        navigationItem()->setRightBarButtonItems({space, ui::BarButtonItem::withCustomView(menu)});
        return;
    }
    // Made anew for each layout, unlike the menu button, so it has no earlier target to remove.
    auto searchButton = ui::Button::create({{0, 0}, {22, 22}});
    searchButton->setImage(ui::Image::named("commNavSearch"), ui::ControlStateNormal);
    searchButton->addTarget(self, &QVCommController::search, ui::ControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItems(
        {space, ui::BarButtonItem::withCustomView(menu), ui::BarButtonItem::withCustomView(searchButton)});
}

void QVCommController::commNavLeftWithType(int64_t type, const std::string& title, const std::string&) {
    auto self = std::static_pointer_cast<QVCommController>(shared_from_this());
    logo->setFrame({{0, 0}, {30, 30}});
    logo->setImage(ui::Image::named("AppIcon29x29"), ui::ControlStateNormal);
    logo->removeTargets(ui::ControlEventTouchUpInside);
    logo->addTarget(self, &QVCommController::commLeftBtnAction, ui::ControlEventTouchUpInside);
    auto item = navigationItem();
    if (type == 2) {
        leftSpace->setWidth(-12);
        logo->setImageEdgeInsets({0, -6, 0, 0});
        arrow->setFrame({{0, 0}, {14, 22}});
        arrow->setImage(ui::Image::named("commNavArrow"), ui::ControlStateNormal);
        arrow->removeTargets(ui::ControlEventTouchUpInside);
        arrow->addTarget(self, &QVCommController::commLeftBtnAction, ui::ControlEventTouchUpInside);
        item->setLeftBarButtonItems(
            {leftSpace, ui::BarButtonItem::withCustomView(arrow), ui::BarButtonItem::withCustomView(logo)});
        // An earlier layout of another type may have hidden the title view; without this, going
        // from type 1 to type 2 would leave the title invisible.
        if (auto titleView = item->titleView()) titleView->setHidden(false);
        setupTitleViewWithTitle(*this, title, *configService().siteConfig());
        return;
    }
    titleBtn->setFrame({{0, 0}, {300, 30}});
    titleBtn->setTitle(title, ui::ControlStateNormal);
    titleBtn->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
    titleBtn->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    if (auto label = titleBtn->titleLabel()) label->setFont(appFont(17));
    leftSpace->setWidth(-7);
    item->setLeftBarButtonItems(
        {leftSpace, ui::BarButtonItem::withCustomView(logo), ui::BarButtonItem::withCustomView(titleBtn)});
    // The title already stands on the left in titleBtn, so the centred title view is hidden to
    // keep it from showing twice.
    if (auto titleView = item->titleView()) titleView->setHidden(true);
}

// Type 1 pops the screen at once; other types, including the initial 0, use up the web history
// first. For example, with type 2 and two pages to go back to, the first two taps call goBack and
// the third pops the screen.
void QVCommController::commLeftBtnAction() {
    auto navigation = navigationController();
    if (pageType != 1) {
        auto web = webView();
        if (web->canGoBack()) {
            web->goBack();
            return;
        }
    }
    if (navigation) navigation->popViewController(true);
}

void QVCommController::search() { evaluateCommCallback(searchScript); }

void QVCommController::rightMenu() { evaluateCommCallback(rightMenuScript); }

// No completion is passed, so a page that lacks the callback object gives no visible response to
// the tap.
void QVCommController::evaluateCommCallback(const std::string& script) { webView()->evaluateJavaScript(script); }

}  // namespace QVSite
