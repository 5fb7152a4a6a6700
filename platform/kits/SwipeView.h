#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/views/IndexPath.h"
#include "ui/views/ScrollView.h"
#include "ui/views/View.h"

namespace kits {

class SwipeView;

// Gives the strip its items. Views are made once per reload and dressed through
// the two update calls: the current item's view through updateCurrentView, every
// other one through updateView.
class SwipeViewDataSource {
public:
    virtual ~SwipeViewDataSource() = default;
    virtual std::size_t numberOfItems(SwipeView& swipeView) = 0;
    virtual ui::Size itemSize(SwipeView& swipeView) = 0;
    virtual std::shared_ptr<ui::View> viewForItem(SwipeView& swipeView, std::size_t index) = 0;
    virtual void updateView(SwipeView& swipeView, ui::View& view, const ui::IndexPath& indexPath) = 0;
    virtual void updateCurrentView(SwipeView& swipeView, ui::View& view, const ui::IndexPath& indexPath) = 0;
};

class SwipeViewDelegate {
public:
    virtual ~SwipeViewDelegate() = default;
    virtual void didSelectItem(SwipeView&, const ui::IndexPath&) {}
    virtual void currentItemDidChange(SwipeView&, std::size_t /*index*/) {}
    virtual void didEndScrolling(SwipeView&) {}
};

// A horizontal strip of equal items that a person swipes sideways. One item is
// current: the first at first; after a swipe, the item at the strip's left edge;
// after a tap, the tapped item when tapMakesCurrent is on. Main thread only.
class SwipeView : public ui::View {
public:
    explicit SwipeView(ui::Rect frame = {});
    ~SwipeView() override;
    static std::shared_ptr<SwipeView> create(ui::Rect frame = {});

    std::string className() const override { return "SwipeView"; }

    void setDataSource(std::weak_ptr<SwipeViewDataSource> source);
    void setDelegate(std::weak_ptr<SwipeViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Options.
    bool tapMakesCurrent() const { return tapMakesCurrent_; }
    void setTapMakesCurrent(bool on) { tapMakesCurrent_ = on; }
    // A swipe settles on whole strip widths.
    bool isPagingEnabled() const;
    void setPagingEnabled(bool on);
    bool bounces() const;
    void setBounces(bool on);

    // Asks the data source again and makes the items' views.
    void reloadData();
    std::size_t numberOfItems() const { return views_.size(); }
    std::optional<std::size_t> currentIndex() const { return current_; }
    // The view of the item, null for none; its cell's frame in strip content coordinates.
    std::shared_ptr<ui::View> itemView(std::size_t index) const;
    ui::Rect itemFrame(std::size_t index) const;
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return strip_; }

    // A person's side: a tap on an item; a finished swipe to a content offset.
    bool tapItem(std::size_t index);
    bool swipeTo(double offsetX);

    void layoutSubviews() override;

private:
    class Scrolling;
    void makeCurrent(std::size_t index);
    void scrollingEnded();
    void dress(std::size_t index);

    std::shared_ptr<ui::ScrollView> strip_;
    std::shared_ptr<Scrolling> scrolling_;
    std::weak_ptr<SwipeViewDataSource> source_;
    std::weak_ptr<SwipeViewDelegate> delegate_;
    bool tapMakesCurrent_ = true;
    bool loaded_ = false;
    ui::Size itemSize_;
    std::vector<std::shared_ptr<ui::View>> cells_;
    std::vector<std::shared_ptr<ui::View>> views_;
    std::optional<std::size_t> current_;
};

}  // namespace kits
