/*
 * Places a GIF view over a screen and, once the settings have answered with a type, shows either
 * that GIF or a progress HUD in the main window. Attaching comes first, since it stores the view
 * that the GIF is measured against and starts the request. Showing goes by the type held at that
 * moment, while hiding clears both kinds whatever the type.
 */
#include "QVSite/Site/LoadingIndicator.h"

#include "QVSite/Chrome/WindowExtensions.h"
#include "foundation/Console.h"
#include "ui/controllers/ProgressHUD.h"

namespace QVSite {

LoadingIndicator::~LoadingIndicator() {
    if (auto hud = hud_.lock()) hud->hide(false);
}

void LoadingIndicator::attach(const std::shared_ptr<ui::View>& screenView, LoadingAnimation& loading) {
    screenView_ = screenView;
    screenView->addSubview(gifView_);
    loading.fetchLoadingConfig(std::static_pointer_cast<LoadingAnimation::LoadingScreen>(shared_from_this()));
}

void LoadingIndicator::applyLoadingGif(int64_t type, std::shared_ptr<kits::AnimatedImage> image, double height,
                                       double width) {
    type_ = type;
    if (type != 1) return;
    gifView_->setAnimatedImage(std::move(image));
    auto view = screenView_.lock();
    if (!view) return;
    const ui::Rect frame = view->frame();
    // A 100 by 100 GIF in a 375 by 667 view lands at x 137.5 and y 251.5.
    gifView_->setFrame({{(frame.size.width - width) / 2, (frame.size.height - height) / 2 - 32}, {width, height}});
}

void LoadingIndicator::show(ui::Application& application) {
    if (type_ == 1) {
        gifView_->setHidden(false);
    } else if (type_ == 0) {
        // A HUD that is already fading out or has left its window does not count, so a new one
        // goes up.
        if (auto hud = hud_.lock(); hud && !hud->isHiding() && hud->superview()) return;
        if (auto window = mainWindow(application)) hud_ = ui::ProgressHUD::showHUDAddedTo(window, true);
    } else {
        foundation::Console::print("no loading");
    }
}

void LoadingIndicator::hide() {
    if (auto hud = hud_.lock()) hud->hide(true);
    hud_.reset();
    gifView_->setHidden(true);
}

}  // namespace QVSite
