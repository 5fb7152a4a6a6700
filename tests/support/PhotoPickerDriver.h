#pragma once

#include <memory>

#include "kits/PhotoPickerController.h"
#include "ui/controllers/Probe.h"

namespace testsupport {

// A person at the picture picker shown in the key window: takes photos, picks pictures of
// the library by position, and presses the picker's buttons. Each step answers whether the
// picker was there to take it; the caller settles the interface afterwards.
class PhotoPickerDriver {
public:
    static std::shared_ptr<kits::PhotoPickerController> shown() {
        return std::dynamic_pointer_cast<kits::PhotoPickerController>(ui::Probe::keyWindow().presentedViewController());
    }
    static bool takePhoto() { return tap(kits::PhotoPickerController::kCameraTitle); }
    static bool pick(std::size_t index) { return tap(kits::PhotoPickerController::pictureLabel(index)); }
    static bool tapStack() { return tap(kits::PhotoPickerController::kStackTitle); }
    static bool done() { return tap(kits::PhotoPickerController::kDoneTitle); }
    static bool cancel() { return tap(kits::PhotoPickerController::kCancelTitle); }

private:
    static bool tap(const std::string& label) { return shown() && ui::Probe::keyWindow().tapAccessibilityLabel(label); }
};

}  // namespace testsupport
