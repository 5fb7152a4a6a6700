#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class View;
class GestureRecognizer;

// Where a continuous gesture is; a discrete one (a tap) goes straight to Ended.
enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

// Recognises a gesture on the view it is added to and runs its actions, in the
// order added, each time it reaches a state that is reported.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer() = default;
    explicit GestureRecognizer(Action action);
    virtual ~GestureRecognizer() = default;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    void addTarget(Action action);
    // A target held weakly: once it is gone the action does nothing.
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(GestureRecognizer&)) {
        std::weak_ptr<T> weak = target;
        addTarget([weak, method](GestureRecognizer& g) {
            if (auto t = weak.lock()) ((*t).*method)(g);
        });
    }
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)()) {
        std::weak_ptr<T> weak = target;
        addTarget([weak, method](GestureRecognizer&) {
            if (auto t = weak.lock()) ((*t).*method)();
        });
    }

    // The view it is attached to (null when none).
    std::shared_ptr<View> view() const { return view_.lock(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    GestureState state() const { return state_; }

protected:
    // Moves to `state` and runs the actions; refused while disabled or detached,
    // or when the view cannot take touches. Answers whether the actions ran.
    bool transition(GestureState state);
    // Moves to `state` without telling the targets (a gesture that never began and fails).
    void setStateSilently(GestureState state) { state_ = state; }

private:
    friend class View;
    std::weak_ptr<View> view_;
    bool enabled_ = true;
    GestureState state_ = GestureState::Possible;
    std::vector<Action> actions_;
};

}  // namespace ui
