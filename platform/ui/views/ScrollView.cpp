/*
 * Scrolls by moving the origin of the view's own bounds, and reports each step to a delegate.
 * User-style scrolls go through scrollTo or dragTo, which limit the target to the allowed range
 * and wrap setContentOffset in the dragging and decelerating callbacks. setContentOffset itself
 * takes the offset as given, without clamping. The subclass hook runs before the delegate is told,
 * so the delegate sees content already updated for the new position.
 */
#include "ui/views/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "dispatch/MainQueue.h"
#include "ui/views/PullControl.h"

namespace ui {

ScrollView::ScrollView(Rect frame) : View(frame) { setClipsToBounds(true); }

void ScrollView::setContentOffset(Point offset, bool animated) {
    Rect b = bounds();
    bool changed = b.origin != offset;
    setBounds({offset, b.size});
    // The hook is skipped when the offset stays the same, but the delegate is told either way.
    if (changed) contentOffsetDidChange();
    // Holds the view alive in case a delegate callback drops its last other owner.
    auto keep = weak_from_this().lock();
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
    if (animated) {
        // The queued task holds a weak reference, so a view destroyed before it runs is skipped
        // and not kept alive by it.
        std::weak_ptr<View> weak = weak_from_this();
        dispatch::MainQueue::shared().post([weak] {
            auto self = std::static_pointer_cast<ScrollView>(weak.lock());
            if (!self) return;
            if (auto d = self->delegate()) d->scrollViewDidEndScrollingAnimation(*self);
        });
    }
}

void ScrollView::boundsSizeDidChange(Size oldSize) {
    View::boundsSizeDidChange(oldSize);
    // A new size uncovers or hides content even at the same offset, so the subclass hook runs here
    // too.
    contentOffsetDidChange();
}

Point ScrollView::maximumContentOffset() const {
    Size s = bounds().size;
    Point min = minimumContentOffset();
    // Content 1000 high with a bottom inset of 20 in a view 400 high gives 620. Taking the larger
    // of this and the minimum keeps the range valid for std::clamp when the content is smaller
    // than the view.
    return {std::max(min.x, contentSize_.width + contentInset_.right - s.width),
            std::max(min.y, contentSize_.height + contentInset_.bottom - s.height)};
}

bool ScrollView::pagesHorizontally() const {
    Size s = bounds().size;
    double extraX = contentSize_.width - s.width, extraY = contentSize_.height - s.height;
    return extraX >= extraY;
}

bool ScrollView::scrollTo(Point offset) {
    if (!scrollEnabled_ || !canReceiveTouches()) return false;
    auto keep = weak_from_this().lock();
    Size s = bounds().size;
    if (pagingEnabled_) {
        // Rounds to the nearest page before clamping: with pages 320 wide, 500 becomes 640. The
        // zero checks avoid dividing by the size of an empty view.
        if (s.width > 0) offset.x = std::round(offset.x / s.width) * s.width;
        if (s.height > 0) offset.y = std::round(offset.y / s.height) * s.height;
    }
    Point min = minimumContentOffset(), max = maximumContentOffset();
    offset = {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    setContentOffset(offset, false);
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, true);
    if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
    return true;
}

bool ScrollView::dragTo(Point offset) {
    if (!scrollEnabled_ || !canReceiveTouches()) return false;
    auto keep = weak_from_this().lock();
    Point min = minimumContentOffset(), max = maximumContentOffset();
    Point reached = {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    setContentOffset(reached, false);
    // The delegate first sees the raw offset the finger reached; the page is worked out from that
    // clamped point, and a second did-scroll follows only if settling moves the content.
    Point settled = reached;
    Size s = bounds().size;
    if (pagingEnabled_) {
        if (s.width > 0) settled.x = std::clamp(std::round(reached.x / s.width) * s.width, min.x, max.x);
        if (s.height > 0) settled.y = std::clamp(std::round(reached.y / s.height) * s.height, min.y, max.y);
    }
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, settled != reached);
    if (settled != reached) setContentOffset(settled, false);
    if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
    return true;
}

bool ScrollView::scrollToPage(int page) {
    Size s = bounds().size;
    // The other axis keeps its present offset; scrollTo then clamps a page number outside the
    // content.
    if (pagesHorizontally()) return scrollTo({page * s.width, contentOffset().y});
    return scrollTo({contentOffset().x, page * s.height});
}

int ScrollView::currentPage() const {
    Size s = bounds().size;
    Point o = contentOffset();
    // Rounds to the nearest page, so an offset of 170 with pages 320 wide is already page 1. A
    // view without size reports page 0.
    if (pagesHorizontally()) return s.width > 0 ? static_cast<int>(std::lround(o.x / s.width)) : 0;
    return s.height > 0 ? static_cast<int>(std::lround(o.y / s.height)) : 0;
}

std::shared_ptr<PullControl> ScrollView::pullControl() const {
    for (const auto& subview : subviews()) {
        // PullControl is not a View, so it takes a dynamic cast to find it among the subviews; the
        // first match wins.
        if (auto control = std::dynamic_pointer_cast<PullControl>(subview)) return control;
    }
    return nullptr;
}

std::string ScrollView::describeDetails() const {
    return "offset=(" + std::to_string(static_cast<long>(contentOffset().x)) + ", " +
           std::to_string(static_cast<long>(contentOffset().y)) +
           ") content=" + std::to_string(static_cast<long>(contentSize_.width)) + "x" +
           std::to_string(static_cast<long>(contentSize_.height));
}

}  // namespace ui
