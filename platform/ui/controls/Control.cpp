/*
 * Holds a control's targets and its enabled, highlighted and selected flags. sendActions() runs
 * the targets whose event mask overlaps the events sent, and the flag setters call
 * stateDidChange() only on a real change, so subclasses can update what they show. tap() drives
 * both.
 */
#include "ui/controls/Control.h"

#include <algorithm>

namespace ui {

void Control::addTarget(Action action, std::uint32_t events) {
    if (action && events) targets_.push_back({events, std::move(action)});
}

void Control::removeTargets(std::uint32_t events) {
    // Only the given bits go: a target on 0x41 that loses 0x40 still listens to 0x01.
    for (auto& t : targets_) t.events &= ~events;
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const Target& t) { return t.events == 0; }),
                   targets_.end());
}

bool Control::hasTargets(std::uint32_t events) const {
    return std::any_of(targets_.begin(), targets_.end(), [&](const Target& t) { return (t.events & events) != 0; });
}

void Control::sendActions(std::uint32_t events) {
    // Keeps the control alive if an action drops its last owner.
    auto keep = weak_from_this().lock();
    // Copy: an action may add or remove targets.
    auto targets = targets_;
    for (auto& t : targets) {
        if (t.events & events) t.action(*this);
    }
}

void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateDidChange();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateDidChange();
}

std::uint32_t Control::state() const {
    std::uint32_t s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment a) {
    horizontalAlignment_ = a;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment a) {
    verticalAlignment_ = a;
    setNeedsLayout();
}

bool Control::tap() {
    if (!enabled_ || !canReceiveTouches()) return false;
    auto keep = weak_from_this().lock();
    setHighlighted(true);
    sendActions(ControlEventTouchDown);
    // Cleared before touch up is sent, so those actions see the control no longer highlighted.
    setHighlighted(false);
    sendActions(ControlEventTouchUpInside);
    return true;
}

}  // namespace ui
