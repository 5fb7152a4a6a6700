#pragma once

#include <cstdint>
#include <memory>

#include "QVSite/Services/LoadingAnimation.h"
#include "kits/GifView.h"
#include "ui/views/View.h"

namespace ui {
class Application;
class ProgressHUD;
}

namespace QVSite {

// What a site screen shows while a page loads, as the loading settings choose it: their GIF
// (type 1), centred 32 points above the middle of the screen's view; the progress HUD in the
// main window (type 0); or nothing (any other type, and until the settings have answered).
// The screen holds it and shows and hides it with its page loads. Main thread.
// The HUD covers the whole window and takes its touches, so a screen keeps one at most, and
// takes it away when it goes, whether its page has finished or not.
class LoadingIndicator : public LoadingAnimation::LoadingScreen, public std::enable_shared_from_this<LoadingIndicator> {
public:
    ~LoadingIndicator() override;
    // Puts the GIF's view on the screen's view and asks the loading settings for this screen;
    // the settings' answer holds this indicator, not the screen.
    void attach(const std::shared_ptr<ui::View>& screenView, LoadingAnimation& loading);
    // The HUD goes in the main window of the application; a load that starts while it shows
    // keeps it.
    void show(ui::Application& application);
    void hide();

    // The settings' type: 1 the GIF, 0 the HUD, -1 before they answered or without a site id.
    int64_t type() const { return type_; }
    const std::shared_ptr<kits::GifView>& gifView() const { return gifView_; }

    // LoadingAnimation::LoadingScreen
    void setLoadingType(int64_t type) override { type_ = type; }
    void applyLoadingGif(int64_t type, std::shared_ptr<kits::AnimatedImage> image, double halfHeight,
                         double halfWidth) override;

private:
    std::shared_ptr<kits::GifView> gifView_ = kits::GifView::create();
    // The screen's view, which the GIF is centred in.
    std::weak_ptr<ui::View> screenView_;
    // The HUD this indicator put in the window, while it shows.
    std::weak_ptr<ui::ProgressHUD> hud_;
    int64_t type_ = -1;
};

}  // namespace QVSite
