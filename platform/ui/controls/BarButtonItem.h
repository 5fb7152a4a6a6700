#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {

class View;

// An item of a navigation bar or toolbar: a custom view, a titled button, or
// a space (fixed with a width, which may be negative to pull the next item
// outwards, or flexible). Spaces have no target.
class BarButtonItem {
public:
    enum class Kind { CustomView, Title, FixedSpace, FlexibleSpace };
    using Action = std::function<void()>;

    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, Action action = {});
    static std::shared_ptr<BarButtonItem> fixedSpace(double width);
    static std::shared_ptr<BarButtonItem> flexibleSpace();

    Kind kind() const { return kind_; }
    bool isSpace() const { return kind_ == Kind::FixedSpace || kind_ == Kind::FlexibleSpace; }

    // The view the bar shows: the custom view, or the button of a titled item.
    std::shared_ptr<View> customView() const { return view_; }
    const std::string& title() const { return title_; }
    // The width of a fixed space.
    double width() const { return width_; }
    void setWidth(double width) { width_ = width; }

    bool hasAction() const { return static_cast<bool>(action_); }
    // Runs the action of a titled item (what tapping its button does).
    void trigger() const;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    explicit BarButtonItem(Kind kind) : kind_(kind) {}

private:
    Kind kind_;
    std::shared_ptr<View> view_;
    std::string title_;
    double width_ = 0;
    Action action_;
    bool enabled_ = true;
};

}  // namespace ui
