#pragma once

#include <memory>
#include <string>

#include "QVSite/Services/SiteConfig.h"
#include "QVSite/Site/AppViewController.h"
#include "ui/controls/Button.h"
#include "ui/graphics/Image.h"

namespace QVSite {

// The navigation-bar dressing every screen shares. The buttons hold their
// screen weakly and send its overridable actions, so a screen that overrides
// popViewController or rightNavTappedWithSender changes what they do. The
// colours come from the site configuration the screen passes, the one of the
// moment, so that a newer one shows at once.

// Hides the system back button and puts a 34 x 34 "back" image button on the
// left that sends popViewController. Answers the button.
std::shared_ptr<ui::Button> setupBackButton(AppViewController& controller);

// A title label in the site's secondary colour. A label already in place as
// the title view is reused and keeps its font.
void setupTitleViewWithTitle(ui::ViewController& controller, const std::string& title, const SiteConfig& config);

// A 34 x 34 image button on the right, tinted in the site's secondary colour,
// that sends rightNavTappedWithSender; replaces the right items.
void setupRightButtonWithImage(AppViewController& controller, std::shared_ptr<const ui::Image> image,
                               std::shared_ptr<const ui::Image> pressed, const SiteConfig& config);

}  // namespace QVSite
