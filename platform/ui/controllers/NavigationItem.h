#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class View;
class BarButtonItem;

// What a navigation bar shows while its controller is on top: a title or a
// title view, and items on the left and right (the first of each list is the
// outermost). The back button shows when the left side is empty, the stack
// is deeper than one and the item does not hide it.
class NavigationItem {
public:
    using Items = std::vector<std::shared_ptr<BarButtonItem>>;

    explicit NavigationItem(std::string title = {}) : title_(std::move(title)) {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    std::shared_ptr<View> titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> view);

    const Items& leftBarButtonItems() const { return left_; }
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    // Null clears the left side.
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    void setLeftBarButtonItems(Items items, bool animated = false);

    const Items& rightBarButtonItems() const { return right_; }
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    void setRightBarButtonItems(Items items, bool animated = false);

    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);

    // The title the back button shows when this item is below the top; empty
    // means this item's title.
    const std::string& backButtonTitle() const { return backButtonTitle_; }
    void setBackButtonTitle(std::string title);

    // Called after every change; the navigation bar that shows the item listens.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

private:
    void changed() {
        if (changed_) changed_();
    }

    std::string title_;
    std::shared_ptr<View> titleView_;
    Items left_;
    Items right_;
    bool hidesBackButton_ = false;
    std::string backButtonTitle_;
    std::function<void()> changed_;
};

}  // namespace ui
