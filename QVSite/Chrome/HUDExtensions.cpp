/*
 * Shows a brief message by putting a text-mode progress HUD on the main window; it hides by itself
 * and then leaves the window, so old toasts do not gather there.
 */
#include "QVSite/Chrome/HUDExtensions.h"

#include "QVSite/Chrome/WindowExtensions.h"
#include "ui/views/Label.h"
#include "ui/controllers/ProgressHUD.h"

namespace QVSite {

void showTextInWindow(ui::Application& application, const std::string& text) {
    auto window = mainWindow(application);
    if (!window) return;
    auto hud = ui::ProgressHUD::showHUDAddedTo(window, true);
    hud->setMode(ui::ProgressHUD::Mode::Text);
    hud->label()->setText(text);
    hud->setUserInteractionEnabled(false);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, toastDuration);
}

}  // namespace QVSite
