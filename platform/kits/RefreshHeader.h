#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/views/Label.h"
#include "ui/views/PullControl.h"
#include "ui/views/ScrollView.h"
#include "ui/views/View.h"

namespace kits {

// A pull-to-refresh header above a scroll view's content. Pulling the content
// down past the header's height and letting go starts refreshing: the header
// stays in view (the scroll view's top inset grows by its height) and the
// refreshing action runs once. endRefreshing puts it back. Main thread only.
class RefreshHeader : public ui::View, public ui::PullControl {
public:
    enum class State { idle, pulling, refreshing };

    static constexpr double height = 54;
    inline static const std::string idleText = "下拉可以刷新";
    inline static const std::string pullingText = "松开立即刷新";
    inline static const std::string refreshingText = "正在刷新数据中...";

    explicit RefreshHeader(std::function<void()> refreshingAction);
    static std::shared_ptr<RefreshHeader> create(std::function<void()> refreshingAction) {
        return std::make_shared<RefreshHeader>(std::move(refreshingAction));
    }
    // The action as a method of a target held weakly.
    template <class T>
    static std::shared_ptr<RefreshHeader> create(const std::shared_ptr<T>& target, void (T::*action)()) {
        std::weak_ptr<T> weak = target;
        return create([weak, action] {
            if (auto t = weak.lock()) ((*t).*action)();
        });
    }
    std::string className() const override { return "RefreshHeader"; }

    // Places the header above the content of `scrollView`, as wide as it.
    void attachTo(const std::shared_ptr<ui::ScrollView>& scrollView);
    std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_.lock(); }

    State state() const { return state_; }
    bool isRefreshing() const { return state_ == State::refreshing; }
    const std::shared_ptr<ui::Label>& stateLabel() const { return stateLabel_; }

    // Shows the refreshing state and runs the action; nothing while refreshing already.
    void beginRefreshing();
    // Back to idle, the content back in its place; nothing when not refreshing.
    void endRefreshing();

    // What a finger does: drags the content `distance` points down (the header
    // follows, pulling once the whole header shows) ...
    void pull(double distance) override;
    // ... and lets go: refreshing when pulled far enough, else back to idle.
    void release() override;

    void layoutSubviews() override;

private:
    void setState(State state);

    std::function<void()> refreshingAction_;
    std::weak_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::Label> stateLabel_;
    State state_ = State::idle;
    double insetAdded_ = 0;
};

}  // namespace kits
