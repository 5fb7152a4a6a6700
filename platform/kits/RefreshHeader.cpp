/*
 * Moves a header through idle, pulling and refreshing by changing the scroll view's top inset and
 * offset. pull() and release() turn a drag into states, and release() hands over to
 * beginRefreshing() once the pull was long enough. The owner must call endRefreshing() when the
 * work is done, since until then pulls are ignored.
 */
#include "kits/RefreshHeader.h"

#include <algorithm>

#include "ui/graphics/Color.h"
#include "ui/text/Font.h"

namespace kits {

RefreshHeader::RefreshHeader(std::function<void()> refreshingAction)
    : refreshingAction_(std::move(refreshingAction)), stateLabel_(ui::Label::create()) {
    stateLabel_->setFont(ui::Font::boldSystem(14));
    stateLabel_->setTextColor(ui::Color(0.4, 0.4, 0.4, 1));
    stateLabel_->setTextAlignment(ui::TextAlignment::Center);
    stateLabel_->setText(idleText);
    setBackgroundColor(ui::Color::clear());
}

void RefreshHeader::attachTo(const std::shared_ptr<ui::ScrollView>& scrollView) {
    if (!scrollView) return;
    if (!stateLabel_->superview()) addSubview(stateLabel_);
    scrollView_ = scrollView;
    scrollView->addSubview(shared_from_this());
    // Content starts at y 0, so a frame at -54 sits just above it, out of sight at rest.
    setFrame({0, -height, scrollView->bounds().width(), height});
    setNeedsLayout();
}

void RefreshHeader::layoutSubviews() { stateLabel_->setFrame(bounds()); }

void RefreshHeader::setState(State state) {
    state_ = state;
    switch (state) {
        case State::idle:
            stateLabel_->setText(idleText);
            break;
        case State::pulling:
            stateLabel_->setText(pullingText);
            break;
        case State::refreshing:
            stateLabel_->setText(refreshingText);
            break;
    }
}

void RefreshHeader::beginRefreshing() {
    if (state_ == State::refreshing) return;
    setState(State::refreshing);
    if (auto scroll = scrollView()) {
        auto insets = scroll->contentInset();
        insets.top += height;
        // Remembers what was added so that endRefreshing() removes exactly that, or 0 if there was
        // no scroll view. A top inset of 20 becomes 74 and the offset -74.
        insetAdded_ = height;
        scroll->setContentInset(insets);
        scroll->setContentOffset({scroll->contentOffset().x, -insets.top});
    }
    // Keeps the header alive until the action returns, in case the action drops its last other
    // owner.
    auto keep = std::static_pointer_cast<RefreshHeader>(shared_from_this());
    if (refreshingAction_) refreshingAction_();
}

void RefreshHeader::endRefreshing() {
    if (state_ != State::refreshing) return;
    setState(State::idle);
    if (auto scroll = scrollView()) {
        auto insets = scroll->contentInset();
        insets.top -= insetAdded_;
        insetAdded_ = 0;
        scroll->setContentInset(insets);
        // Moves the content only if it still rests beyond the restored inset; a reader who has
        // scrolled down stays there.
        if (scroll->contentOffset().y < -insets.top) scroll->setContentOffset({scroll->contentOffset().x, -insets.top});
    }
}

void RefreshHeader::pull(double distance) {
    if (state_ == State::refreshing) return;
    auto scroll = scrollView();
    if (!scroll || !scroll->isScrollEnabled() || !scroll->canReceiveTouches()) return;
    double top = scroll->contentInset().top;
    scroll->setContentOffset({scroll->contentOffset().x, -top - std::max(0.0, distance)});
    // At 54 points the header is fully shown and letting go will refresh; at 53 it will not.
    setState(distance >= height ? State::pulling : State::idle);
}

void RefreshHeader::release() {
    if (state_ == State::refreshing) return;
    auto scroll = scrollView();
    if (!scroll) return;
    bool start = state_ == State::pulling;
    scroll->setContentOffset({scroll->contentOffset().x, -scroll->contentInset().top});
    if (start) {
        beginRefreshing();
    } else {
        setState(State::idle);
    }
}

}  // namespace kits
