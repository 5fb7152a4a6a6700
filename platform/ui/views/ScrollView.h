#pragma once

#include <memory>

#include "ui/views/View.h"

namespace ui {

class PullControl;
class ScrollView;

// Told about scrolling. Every callback does nothing unless overridden.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

// A view whose bounds origin is the scroll position over a larger content.
class ScrollView : public View {
public:
    explicit ScrollView(Rect frame = {});
    static std::shared_ptr<ScrollView> create(Rect frame = {}) { return std::make_shared<ScrollView>(frame); }
    std::string className() const override { return "ScrollView"; }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size) { contentSize_ = size; }
    Point contentOffset() const { return bounds().origin; }
    // Tells the delegate at once (didScroll); an animated change also reports the end
    // of the animation on the main queue, as the platform does after animating.
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets insets) { contentInset_ = insets; }

    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool on) { pagingEnabled_ = on; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsHorizontalIndicator_ = on; }
    bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
    void setShowsVerticalScrollIndicator(bool on) { showsVerticalIndicator_ = on; }

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // The largest offset the content allows (never below the top-left, inset included).
    Point maximumContentOffset() const;
    Point minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

    // A finished user scroll towards `offset`: it settles inside the content (on a page
    // when paging), and the delegate hears will-begin-dragging, did-scroll,
    // did-end-dragging and did-end-decelerating. False when scrolling is off or the view
    // takes no touches.
    bool scrollTo(Point offset);
    // The same to page `page` along the axis the content is longer on (horizontal when equal).
    bool scrollToPage(int page);
    // A finger that drags the content to `offset` and lets go: the delegate hears
    // will-begin-dragging and did-scroll at the offset the finger reached (inside the
    // content, since the drag stops at its edge), then did-end-dragging; the view then
    // settles as scrollTo does. False when scrolling is off or the view takes no touches.
    bool dragTo(Point offset);
    // The page the offset is on along that axis.
    int currentPage() const;
    // The pull control hung above the content, if any.
    std::shared_ptr<PullControl> pullControl() const;

protected:
    // Called after the offset changed, before the delegate hears of it (tables re-tile here).
    virtual void contentOffsetDidChange() {}
    void boundsSizeDidChange(Size oldSize) override;
    std::string describeDetails() const override;

private:
    bool pagesHorizontally() const;

    Size contentSize_;
    EdgeInsets contentInset_;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool scrollEnabled_ = true;
    bool showsHorizontalIndicator_ = true;
    bool showsVerticalIndicator_ = true;
    std::weak_ptr<ScrollViewDelegate> delegate_;
};

}  // namespace ui
