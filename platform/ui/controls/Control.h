#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/views/View.h"

namespace ui {

// The state a control shows; highlighted, disabled and selected combine.
enum ControlState : std::uint32_t {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

// Events a control sends to its targets; a target may listen to several at once.
enum ControlEvent : std::uint32_t {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
    ControlEventAllTouchEvents = 0x0FFF,
    ControlEventAllEditingEvents = 0x000F0000,
};

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

// A view that turns touches into events sent to targets. Targets of one event run
// in the order they were added.
class Control : public View {
public:
    using Action = std::function<void(Control&)>;

    explicit Control(Rect frame = {}) : View(frame) {}
    std::string className() const override { return "Control"; }

    void addTarget(Action action, std::uint32_t events);
    // A target held weakly: once it is gone its action does nothing.
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(Control&), std::uint32_t events) {
        std::weak_ptr<T> weak = target;
        addTarget(
            [weak, method](Control& c) {
                if (auto t = weak.lock()) ((*t).*method)(c);
            },
            events);
    }
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(), std::uint32_t events) {
        std::weak_ptr<T> weak = target;
        addTarget(
            [weak, method](Control&) {
                if (auto t = weak.lock()) ((*t).*method)();
            },
            events);
    }
    // Forgets every target of `events`.
    void removeTargets(std::uint32_t events);
    bool hasTargets(std::uint32_t events) const;
    // Runs the targets listening to `events` (test hook as well as the controls' own path).
    void sendActions(std::uint32_t events);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    std::uint32_t state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    ContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a);

    // A finger down and up inside, as a person taps: touch down (highlighted), then
    // touch up inside. False, sending nothing, when the control is disabled or it or
    // an ancestor takes no touches.
    bool tap();

protected:
    // Called after enabled, highlighted or selected changed.
    virtual void stateDidChange() {}

private:
    struct Target {
        std::uint32_t events;
        Action action;
    };
    std::vector<Target> targets_;
    bool enabled_ = true;
    bool highlighted_ = false;
    bool selected_ = false;
    ContentHorizontalAlignment horizontalAlignment_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment verticalAlignment_ = ContentVerticalAlignment::Center;
};

}  // namespace ui
