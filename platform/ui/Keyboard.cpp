/*
 * Derives the keyboard's state from the first responder, posts a notification when it changes, and
 * a second one after the animation time unless another change comes first.
 */
#include "ui/Keyboard.h"

#include "dispatch/MainQueue.h"
#include "foundation/NotificationCenter.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace ui {

Keyboard& Keyboard::shared() {
    static Keyboard keyboard;
    return keyboard;
}

Rect Keyboard::frame() const {
    Rect screen = Screen::main().bounds();
    return {0, visible_ ? screen.height() - height : screen.height(), screen.width(), height};
}

void Keyboard::sync() {
    auto responder = View::currentFirstResponder();
    bool wanted = responder && responder->window<Window>() != nullptr;
    if (wanted == visible_) return;
    // frame() depends on visible_, so it is read on both sides of the change: on a screen 568
    // high, showing goes from y 568 to 352.
    Rect begin = frame();
    visible_ = wanted;
    Rect end = frame();
    // A hide within 0.25 seconds of a show raises the count, so the show's did notification is
    // dropped.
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
    // Makes a did notification still waiting fail its check.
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
