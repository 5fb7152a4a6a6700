#pragma once

#include <string>

#include "ui/views/ContentMode.h"
#include "ui/graphics/Geometry.h"
#include "ui/controllers/Screen.h"

namespace kits {

// What the skip button in the corner of a launch advertisement shows.
enum class LaunchAdSkipButtonType {
    None,      // no button: the advertisement runs its whole time
    Text,      // "跳过"
    Time,      // "5s", counting down
    TimeText,  // "跳过 5", counting down
};

// How a launch advertisement leaves when its time is up or it is skipped.
enum class LaunchAdFinishAnimation { None, FadeOut };

// An image advertisement shown over the window at launch.
struct LaunchAdImageConfiguration {
    // An http(s) URL, fetched through the image cache, or the name of a bundle image.
    std::string imageSource;
    // Handed to the delegate when the advertisement is tapped; empty for none.
    std::string link;
    // Seconds on screen; a duration that is not positive counts as the default.
    double duration = 5;
    // Where the image sits in the window.
    ui::Rect frame = ui::Screen::main().bounds();
    ui::ContentMode contentMode = ui::ContentMode::ScaleAspectFill;
    LaunchAdSkipButtonType skipButtonType = LaunchAdSkipButtonType::TimeText;
    LaunchAdFinishAnimation finishAnimation = LaunchAdFinishAnimation::FadeOut;
    double finishAnimationDuration = 0.8;

    static constexpr double kDefaultDuration = 5;

    // A whole-screen advertisement for five seconds with a counting skip button,
    // fading out; the image source and link are left for the caller.
    static LaunchAdImageConfiguration defaultConfiguration() { return {}; }
};

}  // namespace kits
