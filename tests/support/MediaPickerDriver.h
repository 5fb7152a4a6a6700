#pragma once

#include <memory>

#include "dispatch/Clock.h"
#include "kits/MediaPickerController.h"
#include "ui/controllers/Probe.h"

namespace testsupport {

// A person at the system media picker shown in the key window: chooses a movie of the
// library by position, shoots with the camera for a while on the manual clock, or cancels.
class MediaPickerDriver {
public:
    static std::shared_ptr<kits::MediaPickerController> shown() {
        return std::dynamic_pointer_cast<kits::MediaPickerController>(ui::Probe::keyWindow().presentedViewController());
    }
    static bool chooseMovie(std::size_t index) { return tap(kits::MediaPickerController::movieLabel(index)); }
    // Presses "录制", lets `seconds` pass and presses "停止"; the movie is written afterwards.
    static bool shoot(dispatch::ManualClock& clock, double seconds) {
        if (!tap(kits::MediaPickerController::kRecordTitle)) return false;
        clock.advanceSeconds(seconds);
        return tap(kits::MediaPickerController::kStopTitle);
    }
    static bool cancel() { return tap(kits::MediaPickerController::kCancelTitle); }

private:
    static bool tap(const std::string& label) { return shown() && ui::Probe::keyWindow().tapAccessibilityLabel(label); }
};

}  // namespace testsupport
