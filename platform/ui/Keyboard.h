#pragma once

#include <memory>

#include "ui/Geometry.h"

namespace ui {

class View;

// The on-screen keyboard. It rises while a text input inside a window is the
// first responder and falls when none is, posting the will/did show and hide
// notifications through foundation::NotificationCenter. Their user info
// carries the begin and end frames (ui::Rect, screen coordinates), the
// animation duration (double, seconds) and the animation curve (int).
class Keyboard {
public:
    static constexpr const char* willShowNotification = "KeyboardWillShowNotification";
    static constexpr const char* didShowNotification = "KeyboardDidShowNotification";
    static constexpr const char* willHideNotification = "KeyboardWillHideNotification";
    static constexpr const char* didHideNotification = "KeyboardDidHideNotification";
    static constexpr const char* frameBeginUserInfoKey = "KeyboardFrameBeginUserInfoKey";
    static constexpr const char* frameEndUserInfoKey = "KeyboardFrameEndUserInfoKey";
    static constexpr const char* animationDurationUserInfoKey = "KeyboardAnimationDurationUserInfoKey";
    static constexpr const char* animationCurveUserInfoKey = "KeyboardAnimationCurveUserInfoKey";

    static constexpr double height = 216;
    static constexpr double animationDuration = 0.25;
    // The curve the keyboard moves with, as the platform reports it.
    static constexpr int animationCurve = 7;

    static Keyboard& shared();

    bool isVisible() const { return visible_; }
    // Where the keyboard is (visible) or would be (hidden, just below the screen).
    Rect frame() const;

    // Brings the keyboard in line with the first responder: shows it when a
    // text input inside a window has taken focus, hides it when focus has
    // gone. The will notification is posted at once, the did notification
    // after the animation on the main queue's clock.
    void sync();

    // Hidden, with nothing pending; for tests.
    void reset();

private:
    Keyboard() = default;
    void post(const char* name, Rect begin, Rect end);

    bool visible_ = false;
    int generation_ = 0;
};

}  // namespace ui
