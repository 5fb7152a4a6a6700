/*
 * Runs one advertisement from its first layout to its removal. The constructor places the image
 * view and the skip button; start() then sets a repeating timer for the button's text and a single
 * one for the end, and loads the image. The ending timer, the skip button and a tap on a linked
 * advertisement all lead to finish(), while an image that cannot be had leads to
 * dismissImmediately(). Both mark the view finished and stop the timers. Callbacks hold the view
 * weakly, so a pending download does not keep it alive.
 */
#include "kits/LaunchAdView.h"

#include <chrono>
#include <cmath>

#include "foundation/Console.h"
#include "foundation/Url.h"
#include "kits/ImageCache.h"
#include "ui/controllers/Animation.h"
#include "ui/controls/Button.h"
#include "ui/text/Font.h"
#include "ui/views/ImageView.h"
#include "ui/controls/TapGestureRecognizer.h"

namespace kits {

namespace {

// Zero, negative, NaN and infinite durations all become the default 5; NaN already fails the
// comparison with zero.
double effectiveDuration(const LaunchAdImageConfiguration& configuration) {
    return configuration.duration > 0 && std::isfinite(configuration.duration) ? configuration.duration
                                                                               : LaunchAdImageConfiguration::kDefaultDuration;
}

// The cast is unchecked: pass only a weak pointer taken from an object that really is a T. It is
// needed because weak_from_this() gives the base view type.
template <class T>
std::shared_ptr<T> lockAs(const std::weak_ptr<ui::View>& weak) {
    return std::static_pointer_cast<T>(weak.lock());
}

}  // namespace

LaunchAdView::LaunchAdView(ui::Rect frame, LaunchAdImageConfiguration configuration,
                           std::weak_ptr<LaunchAdDelegate> delegate)
    : ui::View(frame), configuration_(std::move(configuration)), delegate_(std::move(delegate)) {
    setBackgroundColor(ui::Color::white());
    setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);

    imageView_ = ui::ImageView::create(configuration_.frame);
    imageView_->setContentMode(configuration_.contentMode);
    imageView_->setClipsToBounds(true);
    // start() attaches the tap recogniser to this view, so it has to accept touches.
    imageView_->setUserInteractionEnabled(true);
    imageView_->setAccessibilityLabel("launch advertisement");
    addSubview(imageView_);

    if (configuration_.skipButtonType != LaunchAdSkipButtonType::None) {
        const double width = 72, height = 30;
        // Sits 16 points from the right edge: in a frame 320 wide, x is 320 - 72 - 16 = 232.
        skipButton_ = ui::Button::create({frame.size.width - width - 16, 32, width, height});
        skipButton_->setBackgroundColor(ui::Color::black().withAlpha(0.4));
        skipButton_->layer().cornerRadius = height / 2;
        skipButton_->setTitleColor(ui::Color::white());
        skipButton_->titleLabel()->setFont(ui::Font::system(13));
        skipButton_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
        // Rounded up like remainingSeconds(), so a duration of 4.2 starts at 5 in both.
        skipButton_->setTitle(skipTitle(configuration_.skipButtonType,
                                        static_cast<int>(std::ceil(effectiveDuration(configuration_)))));
        addSubview(skipButton_);
    }
}

LaunchAdView::~LaunchAdView() { stopTimers(); }

std::string LaunchAdView::skipTitle(LaunchAdSkipButtonType type, int seconds) {
    switch (type) {
        case LaunchAdSkipButtonType::None:
            return {};
        case LaunchAdSkipButtonType::Text:
            return "跳过";
        case LaunchAdSkipButtonType::Time:
            return std::to_string(seconds) + "s";
        case LaunchAdSkipButtonType::TimeText:
            return "跳过 " + std::to_string(seconds);
    }
    return {};
}

// Works once; later calls return at once. It is separate from the constructor because
// weak_from_this() is still empty there, and every handler below would then find no view.
void LaunchAdView::start() {
    if (started_ || finished_) return;
    started_ = true;
    auto& queue = dispatch::MainQueue::shared();
    startedAt_ = queue.now();
    std::weak_ptr<ui::View> weak = weak_from_this();

    auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = lockAs<LaunchAdView>(weak)) self->adTapped();
    });
    imageView_->addGestureRecognizer(tap);
    if (skipButton_) {
        skipButton_->addTarget(
            [weak](ui::Control&) {
                if (auto self = lockAs<LaunchAdView>(weak)) self->finish();
            },
            ui::ControlEventTouchUpInside);
    }

    countdown_ = queue.scheduleTimer(dispatch::seconds(1), true, [weak](dispatch::Timer&) {
        if (auto self = lockAs<LaunchAdView>(weak)) self->tick();
    });
    // Both timers are set before the image is requested, so the time runs from start() and a slow
    // download uses up part of it.
    ending_ = queue.scheduleTimer(dispatch::seconds(effectiveDuration(configuration_)), false,
                                  [weak](dispatch::Timer&) {
                                      if (auto self = lockAs<LaunchAdView>(weak)) self->finish();
                                  });

    const std::string& source = configuration_.imageSource;
    const auto url = foundation::Url::parse(source);
    if (url && url->isHttp()) {
        ImageCache::shared().fetch(
            source,
            [weak](std::shared_ptr<ui::Image> image) {
                // A picture that arrives during the fade, when the view still exists, is dropped.
                if (auto self = lockAs<LaunchAdView>(weak); self && !self->finished_) self->imageView_->setImage(image);
            },
            [weak](std::string error) {
                foundation::Console::print("launch advertisement image failed: " + error);
                if (auto self = lockAs<LaunchAdView>(weak)) self->dismissImmediately();
            });
    } else if (auto image = ui::Image::named(source)) {
        imageView_->setImage(image);
    } else {
        foundation::Console::print("launch advertisement has no image named \"" + source + "\"");
        dismissImmediately();
    }
}

int LaunchAdView::remainingSeconds() const {
    using namespace std::chrono;
    const auto total = duration_cast<nanoseconds>(dispatch::seconds(effectiveDuration(configuration_)));
    // Adding one nanosecond less than a second before the whole division rounds up: 3.8 s left
    // gives 4, while exactly 4 s left stays 4 and does not become 5. Before start() the whole
    // duration counts as left.
    if (!started_) return static_cast<int>((total.count() + 999'999'999) / 1'000'000'000);
    if (finished_) return 0;
    const auto left = total - duration_cast<nanoseconds>(dispatch::MainQueue::shared().now() - startedAt_);
    if (left.count() <= 0) return 0;
    return static_cast<int>((left.count() + 999'999'999) / 1'000'000'000);
}

void LaunchAdView::tick() {
    if (skipButton_) skipButton_->setTitle(skipTitle(configuration_.skipButtonType, remainingSeconds()));
}

void LaunchAdView::adTapped() {
    if (finished_ || configuration_.link.empty()) return;
    // The delegate may drop the last other reference to this view, for instance by dismissing it;
    // this one keeps it alive until finish() has returned. If the delegate has already ended it,
    // finish() does nothing.
    auto self = shared_from_this();
    if (auto delegate = delegate_.lock()) delegate->launchAdClicked(configuration_.link);
    finish();
}

void LaunchAdView::finish() {
    if (finished_) return;
    auto self = shared_from_this();  // removal may drop the last other reference
    // Set before the fade begins, so a second skip or tap cannot start another one.
    finished_ = true;
    stopTimers();
    setUserInteractionEnabled(false);
    if (configuration_.finishAnimation == LaunchAdFinishAnimation::FadeOut && configuration_.finishAnimationDuration > 0) {
        std::weak_ptr<ui::View> weak = weak_from_this();
        ui::animate(
            configuration_.finishAnimationDuration, [this] { setAlpha(0); },
            [weak](bool) {
                if (auto view = weak.lock()) view->removeFromSuperview();
            });
    } else {
        removeFromSuperview();
    }
}

// Unlike finish(), this does not return early when already finished, so it also cuts short a fade
// that is under way.
void LaunchAdView::dismissImmediately() {
    auto self = shared_from_this();
    finished_ = true;
    stopTimers();
    removeFromSuperview();
}

// Clearing the pointers lets this run repeatedly: the destructor calls it again after finish() or
// dismissImmediately() already has.
void LaunchAdView::stopTimers() {
    if (countdown_) countdown_->invalidate();
    if (ending_) ending_->invalidate();
    countdown_.reset();
    ending_.reset();
}

}  // namespace kits
