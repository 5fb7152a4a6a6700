#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/graphics/Geometry.h"

namespace ui {

class View;

// The on-screen keyboard. It rises while a text input inside a window is the
// first responder and falls when none is, posting the will/did show and hide
// notifications through foundation::NotificationCenter. Their user info
// carries the begin and end frames (ui::Rect, screen coordinates), the
// animation duration (double, seconds) and the animation curve (int).
// What is typed on it, or on a desktop's keyboard, goes to the focused text input.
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

    // The keys besides characters, by the names desktop keyboards give them ("Return", "BackSpace").
    enum class Key { Return, BackSpace };
    static std::optional<Key> keyNamed(std::string_view name);

    static Keyboard& shared();

    // The text input that has the focus: the first responder when it is a text field or
    // a text view; null otherwise.
    static std::shared_ptr<View> focusedInput();
    // Presses `key` in the focused input. Return is a text field's return key (its
    // delegate and its return action decide) and a line break in a text view; BackSpace
    // deletes the last character. False when no input has the focus.
    bool press(Key key);
    // Types `text` at the end of the focused input, through its delegate. False when no
    // input has the focus or the input refused the text.
    bool type(const std::string& text);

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
