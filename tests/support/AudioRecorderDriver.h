#pragma once

#include <memory>

#include "dispatch/Clock.h"
#include "kits/AudioRecorderController.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Probe.h"

namespace testsupport {

// A person at the recorder screen shown in the key window (the root of a presented
// navigation controller): records for a while on the manual clock and presses the bar items.
class AudioRecorderDriver {
public:
    static std::shared_ptr<kits::AudioRecorderController> shown() {
        auto navigation =
            std::dynamic_pointer_cast<ui::NavigationController>(ui::Probe::keyWindow().presentedViewController());
        if (!navigation || navigation->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<kits::AudioRecorderController>(navigation->viewControllers().front());
    }
    // Presses "录音" and lets `seconds` pass; the screen stops by itself at its longest length.
    static bool record(dispatch::ManualClock& clock, double seconds) {
        if (!tap(kits::AudioRecorderController::kRecordTitle)) return false;
        clock.advanceSeconds(seconds);
        return true;
    }
    static bool stop() { return tap(kits::AudioRecorderController::kStopTitle); }
    static bool done() { return tap(kits::AudioRecorderController::kDoneTitle); }
    static bool cancel() { return tap(kits::AudioRecorderController::kCancelTitle); }
    static bool discard() { return tap(kits::AudioRecorderController::kDeleteTitle); }

private:
    // Bar items show their titles.
    static bool tap(const std::string& title) { return shown() && ui::Probe::keyWindow().tapText(title); }
};

}  // namespace testsupport
