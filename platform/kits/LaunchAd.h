#pragma once

#include <memory>
#include <optional>

#include "kits/LaunchAdDelegate.h"
#include "kits/LaunchAdImageConfiguration.h"

namespace kits {

class LaunchAdView;

// Starts launch advertisements over the application's key window, above whatever
// the window shows later until they end. Main thread only.
class LaunchAd {
public:
    // Shows the image advertisement over the key window. Start-up usually asks
    // before its window is key, so without a key window the check waits for the
    // main queue's next turn; with none then either, nothing is shown and the
    // console says so. A bundle image that does not exist shows nothing either.
    static void imageAd(const LaunchAdImageConfiguration& configuration,
                        const std::shared_ptr<LaunchAdDelegate>& delegate = nullptr);

    // The configuration of the last imageAd call.
    static std::optional<LaunchAdImageConfiguration> lastConfiguration();
    // The advertisement on screen, if any.
    static std::shared_ptr<LaunchAdView> currentView();
};

}  // namespace kits
