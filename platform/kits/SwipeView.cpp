/*
 * Places the data source's items side by side in a scroll view and tracks which one is current. A
 * new source only clears loaded_; the next layout, tap or swipe then runs reloadData, which fills
 * cells_ and views_ in step, one entry per item. Taps and finished scrolls both lead to
 * makeCurrent, which dresses the old and the new item again before telling the delegate. Source
 * and delegate are held weakly and locked at each use.
 */
#include "kits/SwipeView.h"

#include <algorithm>
#include <cmath>

#include "ui/controls/TapGestureRecognizer.h"

namespace kits {

// Hears the strip's scrolling.
class SwipeView::Scrolling : public ui::ScrollViewDelegate {
public:
    explicit Scrolling(SwipeView& owner) : owner_(owner) {}
    void scrollViewDidEndDecelerating(ui::ScrollView&) override { owner_.scrollingEnded(); }
    void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override { owner_.scrollingEnded(); }

private:
    SwipeView& owner_;
};

SwipeView::SwipeView(ui::Rect frame)
    : ui::View(frame),
      strip_(ui::ScrollView::create({{0, 0}, frame.size})),
      scrolling_(std::make_shared<Scrolling>(*this)) {
    strip_->setShowsHorizontalScrollIndicator(false);
    strip_->setShowsVerticalScrollIndicator(false);
    strip_->setDelegate(scrolling_);
    addSubview(strip_);
}

SwipeView::~SwipeView() = default;

std::shared_ptr<SwipeView> SwipeView::create(ui::Rect frame) { return std::make_shared<SwipeView>(frame); }

void SwipeView::setDataSource(std::weak_ptr<SwipeViewDataSource> source) {
    source_ = std::move(source);
    loaded_ = false;
    setNeedsLayout();
}

bool SwipeView::isPagingEnabled() const { return strip_->isPagingEnabled(); }

void SwipeView::setPagingEnabled(bool on) { strip_->setPagingEnabled(on); }

bool SwipeView::bounces() const { return strip_->bounces(); }

void SwipeView::setBounces(bool on) {
    strip_->setBounces(on);
    strip_->setAlwaysBounceHorizontal(on);
}

void SwipeView::layoutSubviews() {
    strip_->setFrame(bounds());
    if (!loaded_) reloadData();
}

void SwipeView::reloadData() {
    // Set before the source is called, so a layout or tap from within its callbacks does not start
    // a second reload.
    loaded_ = true;
    for (auto& cell : cells_) cell->removeFromSuperview();
    cells_.clear();
    views_.clear();
    auto source = source_.lock();
    const std::size_t count = source ? source->numberOfItems(*this) : 0;
    // Without items the size is zero, which scrollingEnded checks before dividing by the width.
    itemSize_ = count > 0 ? source->itemSize(*this) : ui::Size{};
    for (std::size_t i = 0; i < count; ++i) {
        auto cell = ui::View::create(itemFrame(i));
        auto view = source->viewForItem(*this, i);
        // An empty view fills the gap, so positions in views_ still match the source's indexes.
        if (!view) view = ui::View::create();
        cell->addSubview(view);
        // The recognizer belongs to a cell that this view holds; a strong reference would form a
        // cycle.
        std::weak_ptr<ui::View> weakSelf = weak_from_this();
        cell->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weakSelf, i](ui::GestureRecognizer&) {
            if (auto self = std::static_pointer_cast<SwipeView>(weakSelf.lock())) self->tapItem(i);
        }));
        strip_->addSubview(cell);
        cells_.push_back(cell);
        views_.push_back(view);
    }
    strip_->setContentSize({itemSize_.width * static_cast<double>(count), itemSize_.height});
    // A current item still in range survives the reload: index 3 stays with 4 items but becomes 0
    // with 3. The delegate is not told of this change.
    if (count == 0) {
        current_.reset();
    } else if (!current_ || *current_ >= count) {
        current_ = 0;
    }
    // Dressing waits until current_ is settled, since dress picks the update call by it.
    for (std::size_t i = 0; i < count; ++i) dress(i);
}

std::shared_ptr<ui::View> SwipeView::itemView(std::size_t index) const {
    return index < views_.size() ? views_[index] : nullptr;
}

ui::Rect SwipeView::itemFrame(std::size_t index) const {
    return {{itemSize_.width * static_cast<double>(index), 0}, itemSize_};
}

void SwipeView::dress(std::size_t index) {
    auto source = source_.lock();
    if (!source || index >= views_.size()) return;
    const ui::IndexPath path{0, index};
    if (current_ == index) {
        source->updateCurrentView(*this, *views_[index], path);
    } else {
        source->updateView(*this, *views_[index], path);
    }
}

// current_ changes before either item is dressed: going from 1 to 3, item 1 now gets updateView
// and item 3 updateCurrentView. An index already current changes nothing and sends no notice.
void SwipeView::makeCurrent(std::size_t index) {
    if (index >= views_.size() || current_ == index) return;
    std::optional<std::size_t> previous = current_;
    current_ = index;
    if (previous) dress(*previous);
    dress(index);
    if (auto delegate = delegate_.lock()) delegate->currentItemDidChange(*this, index);
}

bool SwipeView::tapItem(std::size_t index) {
    if (!loaded_) reloadData();
    if (index >= views_.size() || !canReceiveTouches()) return false;
    // Holds the view until the end of the call, as a callback may drop the last other reference to
    // it.
    auto keep = shared_from_this();
    if (tapMakesCurrent_) makeCurrent(index);
    if (auto delegate = delegate_.lock()) delegate->didSelectItem(*this, ui::IndexPath{0, index});
    return true;
}

bool SwipeView::swipeTo(double offsetX) {
    if (!loaded_) reloadData();
    return strip_->scrollTo({offsetX, 0});
}

// Takes the item nearest the left edge: at width 100, offset 260 gives item 3. The clamp covers
// overshoot, so with 5 items offset 620 gives 4 and a negative one gives 0. The end of scrolling
// is reported after any change of item, even for an empty strip.
void SwipeView::scrollingEnded() {
    if (itemSize_.width > 0 && !views_.empty()) {
        double position = std::round(strip_->contentOffset().x / itemSize_.width);
        position = std::clamp(position, 0.0, static_cast<double>(views_.size() - 1));
        makeCurrent(static_cast<std::size_t>(position));
    }
    if (auto delegate = delegate_.lock()) delegate->didEndScrolling(*this);
}

}  // namespace kits
