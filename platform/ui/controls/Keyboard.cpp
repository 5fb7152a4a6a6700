/*
 * Routes keys and text to the focused text field or text view and tracks whether the on-screen
 * keyboard is up. press() and type() end in sync() once they have found an input. sync() compares
 * the first responder with visible_ and, on a change, posts the will notification at once and
 * queues the did notification, with generation_ tying the queued post to its change.
 */
#include "ui/controls/Keyboard.h"

#include "dispatch/MainQueue.h"
#include "foundation/NotificationCenter.h"
#include "ui/controllers/Screen.h"
#include "ui/controls/TextField.h"
#include "ui/controls/TextView.h"
#include "ui/views/View.h"
#include "ui/controllers/Window.h"

namespace ui {

Keyboard& Keyboard::shared() {
    static Keyboard keyboard;
    return keyboard;
}

std::optional<Keyboard::Key> Keyboard::keyNamed(std::string_view name) {
    if (name == "Return") return Key::Return;
    if (name == "BackSpace") return Key::BackSpace;
    return std::nullopt;
}

std::shared_ptr<View> Keyboard::focusedInput() {
    auto responder = View::currentFirstResponder();
    if (std::dynamic_pointer_cast<TextField>(responder) || std::dynamic_pointer_cast<TextView>(responder)) {
        return responder;
    }
    return nullptr;
}

bool Keyboard::press(Key key) {
    auto input = focusedInput();
    if (!input) return false;
    auto field = std::dynamic_pointer_cast<TextField>(input);
    auto textView = std::dynamic_pointer_cast<TextView>(input);
    switch (key) {
        case Key::Return:
            if (field) field->pressReturn();
            if (textView) textView->type("\n");
            break;
        case Key::BackSpace:
            if (field) field->deleteBackward();
            if (textView) textView->deleteBackward();
            break;
    }
    // The key may have moved the focus, so visibility is worked out again.
    sync();
    return true;
}

bool Keyboard::type(const std::string& text) {
    auto input = focusedInput();
    if (!input) return false;
    bool typed = false;
    if (auto field = std::dynamic_pointer_cast<TextField>(input)) typed = field->type(text);
    if (auto textView = std::dynamic_pointer_cast<TextView>(input)) typed = textView->type(text);
    sync();
    return typed;
}

Rect Keyboard::frame() const {
    Rect screen = Screen::main().bounds();
    // On a screen 800 high the top edge is at 584 when visible and 800 when hidden.
    return {0, visible_ ? screen.height() - height : screen.height(), screen.width(), height};
}

void Keyboard::sync() {
    auto responder = View::currentFirstResponder();
    bool wanted = responder && responder->window<Window>() != nullptr;
    if (wanted == visible_) return;
    // Must be read before visible_ flips, because frame() depends on it.
    Rect begin = frame();
    visible_ = wanted;
    Rect end = frame();
    // If a show takes number 1 and a hide follows within 0.25 seconds as number 2, the show's
    // queued post finds 1 != 2 and stays silent.
    int generation = ++generation_;
    post(wanted ? willShowNotification : willHideNotification, begin, end);
    const char* did = wanted ? didShowNotification : didHideNotification;
    dispatch::MainQueue::shared().postAfterSeconds(animationDuration, [this, generation, did, begin, end] {
        // A later change supersedes this one's end.
        if (generation == generation_) post(did, begin, end);
    });
}

void Keyboard::reset() {
    visible_ = false;
    // Makes a queued did notification stale without having to cancel it.
    ++generation_;
}

void Keyboard::post(const char* name, Rect begin, Rect end) {
    foundation::UserInfo info{
        {frameBeginUserInfoKey, begin},
        {frameEndUserInfoKey, end},
        {animationDurationUserInfoKey, animationDuration},
        {animationCurveUserInfoKey, animationCurve},
    };
    foundation::NotificationCenter::defaultCenter().post(name, {}, std::move(info));
}

}  // namespace ui
