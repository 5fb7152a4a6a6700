/*
 * Puts the back button, title and right button on a screen's navigation item. Both buttons look
 * their screen up again at each tap and do nothing once it has gone, while colours are taken from
 * the passed configuration when the item is built.
 */
#include "QVSite/Chrome/NavigationBarHelpers.h"

#include "QVSite/Chrome/ViewControllerExtensions.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controllers/NavigationItem.h"

namespace QVSite {

namespace {

ui::Color titleColor(const SiteConfig& config) { return ui::Color::fromHexString(config.subColor, 1.0); }

// Weak because the screen's navigation item holds the button and the button holds its action; a
// strong reference would close that ring and keep the screen alive.
std::weak_ptr<AppViewController> weakScreen(AppViewController& controller) {
    return controller.sharedAppViewController();
}

}  // namespace

std::shared_ptr<ui::Button> setupBackButton(AppViewController& controller) {
    auto& item = *controller.navigationItem();
    item.setHidesBackButton(true);
    auto button = ui::Button::create(ui::Rect(0, 0, 34, 34), ui::ButtonType::Custom);
    button->setImage(ui::Image::named("back"), ui::ControlStateNormal);
    button->addTarget(
        [screen = weakScreen(controller)](ui::Control&) {
            if (auto s = screen.lock()) s->popViewController();
        },
        ui::ControlEventTouchUpInside);
    // Replaces the left item, so a repeated call leaves one back button.
    item.setLeftBarButtonItem(ui::BarButtonItem::withCustomView(button), false);
    return button;
}

void setupTitleViewWithTitle(ui::ViewController& controller, const std::string& title, const SiteConfig& config) {
    setupTitleLabel(controller, title, titleColor(config));
}

// Both pictures go on the same button, the second showing while it is pressed. The spacer is
// listed before the button so that it lies between the button and the edge.
void setupRightButtonWithImage(AppViewController& controller, std::shared_ptr<const ui::Image> image,
                               std::shared_ptr<const ui::Image> pressed, const SiteConfig& config) {
    auto button = ui::Button::create(ui::Rect(0, 0, 34, 34), ui::ButtonType::Custom);
    button->setTintColor(titleColor(config));
    button->setImage(std::move(image), ui::ControlStateNormal);
    button->setImage(std::move(pressed), ui::ControlStateHighlighted);
    button->addTarget(
        [screen = weakScreen(controller)](ui::Control& sender) {
            // The cast holds because this action is added only to the ui::Button made above.
            if (auto s = screen.lock()) s->rightNavTappedWithSender(static_cast<ui::Button&>(sender));
        },
        ui::ControlEventTouchUpInside);
    // The negative space moves the button 15 points towards the bar's edge.
    controller.navigationItem()->setRightBarButtonItems(
        {ui::BarButtonItem::fixedSpace(-15), ui::BarButtonItem::withCustomView(button)}, false);
}

}  // namespace QVSite
