/*
 * Builds the side menu once, when its view loads, and refreshes it each time it is about to
 * appear. Rows come from the configuration handed to the constructor, while the header's avatar
 * and name are filled in later. That refresh runs as a chain: find the access token, ask the
 * community for the profile, hop to the main queue, then apply the answer. Each asynchronous step
 * holds the menu weakly, so a late answer to a closed menu does nothing. Taps on a row or on the
 * header leave through the delegate or the root screen, and both end by closing the menu.
 */
#include "QVSite/Chrome/QVSliderMenuController.h"

#include <utility>

#include "QVSite/Chrome/AppFont.h"
#include "QVSite/Networking/CommunityURL.h"
#include "QVSite/Services/ConfigService.h"
#include "QVSite/Services/PluginService.h"
#include "QVSite/Site/AccessToken.h"
#include "QVSite/Site/AccessTokenCookie.h"
#include "QVSite/Site/BaseViewController.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "foundation/Url.h"
#include "kits/ImageCache.h"
#include "kits/SlideMenuController.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Screen.h"
#include "ui/controls/Button.h"
#include "ui/graphics/Image.h"
#include "ui/views/ConstraintMaker.h"
#include "ui/views/Constraints.h"

namespace QVSite {

namespace {

// Shown until a profile picture arrives and again after sign-out; it is also handed to the image
// cache along with a member's address.
const std::string kAvatarImage = "avatar";

// Two thirds in floating point: a screen 390 wide gives 130 + 130 = 260.
double sliderWidth(const ui::Screen& screen) {
    const double width = screen.bounds().size.width;
    return width / 3 + width / 3;
}

}  // namespace

// The avatar and name views are made here, not in headerView(), so they exist before the view
// loads. The image cache and main queue are kept as references and must outlive the menu.
QVSliderMenuController::QVSliderMenuController(const Environment& environment,
                                               std::shared_ptr<const SiteConfig> siteConfig)
    : tableView(ui::TableView::create()),
      kSliderWidth(sliderWidth(environment.screen)),
      siteConfig(std::move(siteConfig)),
      avatar(std::make_shared<ui::ImageView>()),
      name(std::make_shared<ui::Label>()),
      images_(environment.images),
      queue_(environment.mainQueue) {}

void QVSliderMenuController::viewDidLoad() {
    AppViewController::viewDidLoad();
    setupViews();
}

// Needs the menu to be owned by a shared_ptr already, because shared_from_this() supplies the data
// source, the delegate and the button's target; it therefore cannot run from the constructor.
void QVSliderMenuController::setupViews() {
    tableView->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    tableView->setBackgroundColor(ui::Color::white());
    tableView->setTableHeaderView(headerView());
    auto self = std::static_pointer_cast<QVSliderMenuController>(shared_from_this());
    tableView->setDataSource(self);
    tableView->setDelegate(self);
    // Each cell chooses its layout when it is made, by the icon font's verdict of that moment.
    tableView->registerClass(cellId, [config = services().config](const std::string& identifier) {
        // The closure captures the configuration service and not the menu, so the table the menu
        // owns does not refer back to it.
        return std::make_shared<SiteNavTableViewCell>(ui::TableViewCellStyle::Default, identifier,
                                                      config->checkIconFont(*config->siteConfig()));
    });
    view()->addSubview(tableView);
    ui::Constraints::make(tableView, [](ui::ConstraintMaker& make) { make.edges().equalToSuperview(); });
}

void QVSliderMenuController::viewWillAppear(bool animated) {
    AppViewController::viewWillAppear(animated);
    // The current-page mark is worked out in cellForRow, so without a reload the rows would keep
    // marking the page shown last time.
    tableView->reloadData();
    getAvatar();
}

// Lays the header out in fixed heights: 150 of background plus a white strip of 10 make up
// headerHeight, 160. The avatar and name put in it are the fields, which is how later profile
// answers reach what is on screen.
std::shared_ptr<ui::View> QVSliderMenuController::headerView() {
    const double W = kSliderWidth;
    const ui::Color theme = ui::Color::fromHexString(siteConfig->themeColor);
    auto header = ui::View::create({0, 0, W, headerHeight});

    auto background = ui::View::create({0, 0, W, 150});
    // Without its artwork the background is the plain theme colour.
    if (auto artwork = ui::Image::named("navbg")) {
        background->setBackgroundColor(ui::Color::patternImage(artwork->overlapWithColor(theme)));
    } else {
        background->setBackgroundColor(theme);
    }
    header->addSubview(background);

    avatar->setBackgroundColor(ui::Color::clear());
    avatar->setFrame({22, 45, 60, 60});
    // Half of the 60-point side, which makes a circle; clipping to bounds is what cuts the picture
    // to it.
    avatar->layer().cornerRadius = 30;
    avatar->setClipsToBounds(true);
    avatar->layer().borderWidth = 2;
    avatar->layer().borderColor = theme;
    avatar->setImage(ui::Image::named(kAvatarImage));
    header->addSubview(avatar);

    // Starts at 92 and ends 8 short of the edge: with W = 260 it is 160 wide and stops at 252.
    name->setFrame({92, 58, W - 100, 34});
    name->setFont(appFont(16));
    // The comparison is on the exact text: "#333333" is replaced by the lighter "#666666", and
    // another value is used as it stands.
    const std::string& nameColour = siteConfig->subColor == "#333333" ? "#666666" : siteConfig->subColor;
    name->setTextColor(ui::Color::fromHexString(nameColour));
    name->setTextAlignment(ui::TextAlignment::Left);
    name->setText(loginPrompt);
    header->addSubview(name);

    // Added after the avatar and name so that it lies above them and takes their taps. With W =
    // 260 it covers x 22 to 260 and y 45 to 105, which contains both.
    auto profileButton = ui::Button::create({22, 45, W - 22, 60});
    profileButton->setAccessibilityLabel("personal page");
    profileButton->addTarget(std::static_pointer_cast<QVSliderMenuController>(shared_from_this()),
                             &QVSliderMenuController::personalPage, ui::ControlEventTouchUpInside);
    header->addSubview(profileButton);

    auto strip = ui::View::create({0, 150, W, 10});
    strip->setBackgroundColor(ui::Color::white());
    header->addSubview(strip);
    return header;
}

// The token comes through a callback, which may run after the menu has gone, hence the weak
// pointer.
void QVSliderMenuController::getAvatar() {
    std::weak_ptr<QVSliderMenuController> weak = std::static_pointer_cast<QVSliderMenuController>(shared_from_this());
    pluginService().withAccessToken([weak](const std::string& token) {
        if (auto self = weak.lock()) self->getAvatar(token);
    });
}

void QVSliderMenuController::getAvatar(const std::string& token) {
    if (token.empty()) {
        showSignedOut();
        return;
    }
    if (!AccessTokenCookie::isAcceptableToken(token)) {
        // Sent as it stands it would name other cookies to the community.
        foundation::Console::print("side menu: access token refused, it is not one cookie value");
        showSignedOut();
        return;
    }
    net::SimpleRequest request;
    request.url = clubMeURL();
    request.cookies = {{accessTokenKey(), token}};
    std::weak_ptr<QVSliderMenuController> weak = std::static_pointer_cast<QVSliderMenuController>(shared_from_this());
    // The reference capture binds to the queue itself, not to the menu's member, so it stays valid
    // when the menu is destroyed before the reply.
    configService().client().get(std::move(request), [&queue = queue_, weak](const net::SimpleReply& reply) {
        handleProfileReply(queue, weak, reply);
    });
}

void QVSliderMenuController::handleProfileReply(dispatch::MainQueue& queue, std::weak_ptr<QVSliderMenuController> weak,
                                                const net::SimpleReply& reply) {
    if (!reply.success) return;
    // The JSON is copied into the block because the reply is only borrowed for this call. The weak
    // pointer is locked inside the block, so the menu is not owned on the replying thread.
    queue.post([weak, json = reply.json] {
        if (!json) return;
        if (auto self = weak.lock()) self->applyProfile(*json);
    });
}

void QVSliderMenuController::showSignedOut() {
    avatar->setImage(ui::Image::named(kAvatarImage));
    name->setText(loginPrompt);
}

// Runs on the main queue. The picture and the nickname are handled separately: an unusable address
// leaves the avatar as it is, and the name is still updated.
void QVSliderMenuController::applyProfile(const foundation::Json& profile) {
    const std::string address = profile["avatar"]["mid"].string();
    if (address.rfind("http", 0) == 0 && foundation::Url::parse(address)) {
        images_.setImage(avatar, address, ui::Image::named(kAvatarImage));
    }
    std::weak_ptr<QVSliderMenuController> weak = std::static_pointer_cast<QVSliderMenuController>(shared_from_this());
    // The nickname is copied out because the block runs after this call, when the borrowed profile
    // may be gone.
    queue_.post([weak, nick = profile["nick"].string()] {
        if (auto self = weak.lock()) self->name->setText(nick);
    });
}

// The same list as the root screen's, so a row number means the same item on both sides.
std::size_t QVSliderMenuController::numberOfRows(ui::TableView&, std::size_t) { return siteConfig->navItems.size(); }

std::shared_ptr<ui::TableViewCell> QVSliderMenuController::cellForRow(ui::TableView& table,
                                                                      const ui::IndexPath& indexPath) {
    // The cast holds because setupViews registers this cell class under cellId.
    auto cell = std::static_pointer_cast<SiteNavTableViewCell>(table.dequeueReusableCell(cellId));
    const auto& item = *siteConfig->navItems.at(indexPath.row);
    const bool isCurrent = item.matchesURL(pluginService().currentPageURL());
    // The item comes from the menu's fixed configuration, but the cell is also given the service's
    // configuration of the moment.
    cell->setNavItem(item, isCurrent, *configService().siteConfig());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

double QVSliderMenuController::heightForRow(ui::TableView&, const ui::IndexPath&) { return rowHeight; }

// A delegate that has gone only skips the page load; the menu closes either way.
void QVSliderMenuController::didSelectRow(ui::TableView&, const ui::IndexPath& indexPath) {
    if (auto delegate = navItemDelegate()) delegate->didSelectNavItemWithIndex(static_cast<int64_t>(indexPath.row));
    closeMenus();
}

// Reaches the bottom screen of the main navigation stack and lets it open the page. Each link is
// checked, the stack for emptiness too since front() needs an element, and when one fails the menu
// just closes.
void QVSliderMenuController::personalPage() {
    auto container = kits::SlideMenuController::of(*this);
    if (container) {
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(container->mainViewController());
        if (navigation && !navigation->viewControllers().empty()) {
            if (auto screen = std::dynamic_pointer_cast<BaseViewController>(navigation->viewControllers().front())) {
                screen->personalPage();
            }
        }
    }
    closeMenus();
}

void QVSliderMenuController::closeMenus() {
    // The container has no right-hand menu to close.
    if (auto container = kits::SlideMenuController::of(*this)) container->closeLeft();
}

}  // namespace QVSite
