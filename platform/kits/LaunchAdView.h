#pragma once

#include <memory>

#include "dispatch/MainQueue.h"
#include "kits/LaunchAdDelegate.h"
#include "kits/LaunchAdImageConfiguration.h"
#include "ui/views/View.h"

namespace ui {
class Button;
class Image;
class ImageView;
}  // namespace ui

namespace kits {

// The overlay of a launch advertisement: the image, and a skip button counting
// down. It removes itself when its time is up on the main queue's clock, when
// skipped, or after a tap on an advertisement with a link. Main thread only.
class LaunchAdView : public ui::View {
public:
    LaunchAdView(ui::Rect frame, LaunchAdImageConfiguration configuration, std::weak_ptr<LaunchAdDelegate> delegate);
    ~LaunchAdView() override;
    std::string className() const override { return "LaunchAdView"; }

    // Starts the countdown and loads the image: a URL through the image cache (a
    // failed download ends the advertisement at once), else the bundle image.
    void start();
    // Ends the advertisement now, with the configured animation.
    void finish();
    // Ends it at once, without animation.
    void dismissImmediately();

    const LaunchAdImageConfiguration& configuration() const { return configuration_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    // Null when the configuration asks for no skip button.
    const std::shared_ptr<ui::Button>& skipButton() const { return skipButton_; }
    // Whole seconds left, rounded up.
    int remainingSeconds() const;
    bool isFinished() const { return finished_; }

    // The skip button's text for `seconds` left.
    static std::string skipTitle(LaunchAdSkipButtonType type, int seconds);

private:
    void tick();
    void adTapped();
    void stopTimers();

    LaunchAdImageConfiguration configuration_;
    std::weak_ptr<LaunchAdDelegate> delegate_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Button> skipButton_;
    std::shared_ptr<dispatch::Timer> countdown_;
    std::shared_ptr<dispatch::Timer> ending_;
    dispatch::TimePoint startedAt_{};
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace kits
