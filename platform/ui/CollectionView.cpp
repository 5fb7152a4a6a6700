/*
 * Gives cells only to items whose frames meet the visible rectangle and passes the others' cells
 * on through a reuse pool. reloadData() asks the data source for the counts and caches them;
 * tile() lays out from those counts, recycles cells that left and asks the source for those that
 * came in. Later layout passes and scrolling lead to tile(), which does not refresh the counts, so
 * a change in the data needs a reloadData(). Selection is kept as an index path, apart from the
 * cells.
 */
#include "ui/CollectionView.h"

#include <algorithm>

namespace ui {

Size CollectionViewDelegate::sizeForItem(CollectionView& collection, const IndexPath&) {
    return collection.layout().itemSize;
}

CollectionView::CollectionView(Rect frame, CollectionViewFlowLayout layout) : ScrollView(frame), layout_(layout) {}

void CollectionView::setLayout(const CollectionViewFlowLayout& layout) {
    layout_ = layout;
    if (loaded_) tile();
}

void CollectionView::setDelegate(const std::shared_ptr<CollectionViewDelegate>& delegate) {
    // Held weakly, so the caller keeps the delegate alive; once it is gone, tile() falls back to
    // the layout's itemSize.
    collectionDelegate_ = delegate;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate));
}

void CollectionView::registerClass(const std::string& identifier, CellFactory factory) {
    pool_.registerFactory(identifier, std::move(factory));
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier) {
    return pool_.dequeue(identifier);
}

std::size_t CollectionView::numberOfItems(std::size_t section) const {
    return section < itemCounts_.size() ? itemCounts_[section] : 0;
}

bool CollectionView::valid(const IndexPath& ip) const {
    return ip.section < itemCounts_.size() && ip.row < itemCounts_[ip.section];
}

void CollectionView::recycle(const IndexPath& ip) {
    auto it = visible_.find(ip);
    if (it == visible_.end()) return;
    // Holds the cell past the erase. reloadData() passes the map's own key as ip, so ip must not
    // be read after that.
    auto cell = it->second;
    visible_.erase(it);
    cell->removeFromSuperview();
    pool_.enqueue(cell);
}

void CollectionView::reloadData() {
    // Set before the source is asked, so a layout pass set off by these calls tiles instead of
    // loading again.
    loaded_ = true;
    while (!visible_.empty()) recycle(visible_.begin()->first);
    itemCounts_.clear();
    if (auto source = dataSource()) {
        std::size_t sections = source->numberOfSections(*this);
        for (std::size_t s = 0; s < sections; ++s) itemCounts_.push_back(source->numberOfItems(*this, s));
    }
    // Selection follows the position, not the item: with row 4 selected, a reload to 3 items drops
    // it, while one to 5 items leaves row 4 selected whatever it now shows.
    if (selected_ && !valid(*selected_)) selected_.reset();
    tile();
}

void CollectionView::tile() {
    // Setting the content size or a callback may move the offset and lead back here; the nested
    // call returns, so it does not replace frames_ while the loops below read it.
    if (tiling_) return;
    tiling_ = true;
    auto delegate = collectionDelegate();
    auto result = layout_.layout(itemCounts_, bounds().size, [&](std::size_t s, std::size_t i) {
        return delegate ? delegate->sizeForItem(*this, {s, i}) : layout_.itemSize;
    });
    frames_ = std::move(result.frames);
    setContentSize(result.contentSize);

    Rect visibleRect = bounds();
    auto intersects = [&](const Rect& r) {
        // Strict comparisons: with the rectangle ending at y 480, an item starting at 480 gets no
        // cell and one starting at 479 does.
        return r.width() > 0 && r.height() > 0 && r.minX() < visibleRect.maxX() && r.maxX() > visibleRect.minX() &&
               r.minY() < visibleRect.maxY() && r.maxY() > visibleRect.minY();
    };
    std::vector<IndexPath> wanted;
    for (std::size_t s = 0; s < frames_.size(); ++s) {
        for (std::size_t i = 0; i < frames_[s].size(); ++i) {
            if (intersects(frames_[s][i])) wanted.push_back({s, i});
        }
    }
    std::vector<IndexPath> gone;
    for (auto& [ip, cell] : visible_) {
        // wanted was filled by rising section, then row, which is the order the binary search
        // needs.
        if (!std::binary_search(wanted.begin(), wanted.end(), ip)) gone.push_back(ip);
    }
    for (auto& ip : gone) recycle(ip);
    auto source = dataSource();
    for (auto& ip : wanted) {
        auto it = visible_.find(ip);
        std::shared_ptr<CollectionViewCell> cell = it != visible_.end() ? it->second : nullptr;
        if (!cell) {
            if (!source) break;
            cell = source->cellForItem(*this, ip);
            if (!cell) continue;
            cell->removeFromSuperview();
            insertSubview(cell, 0);
            visible_[ip] = cell;
            // A reused cell may carry another item's state, so selection is set from selected_
            // whenever one is brought in.
            cell->setSelected(selected_ == ip);
        }
        cell->setFrame(frames_[ip.section][ip.row]);
    }
    tiling_ = false;
}

void CollectionView::layoutSubviews() {
    if (!loaded_) {
        reloadData();
    } else {
        tile();
    }
}

void CollectionView::contentOffsetDidChange() {
    if (loaded_) tile();
}

Rect CollectionView::frameForItem(const IndexPath& ip) const {
    if (ip.section >= frames_.size() || ip.row >= frames_[ip.section].size()) return {};
    return frames_[ip.section][ip.row];
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAt(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
    for (auto& [ip, c] : visible_) {
        if (c.get() == &cell) return ip;
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    for (auto& [ip, c] : visible_) cells.push_back(c);
    return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> paths;
    for (auto& [ip, c] : visible_) paths.push_back(ip);
    return paths;
}

void CollectionView::scrollToItem(const IndexPath& ip, bool animated) {
    if (!loaded_) reloadData();
    Rect r = frameForItem(ip);
    if (r.isEmpty()) return;
    Point min = minimumContentOffset(), max = maximumContentOffset();
    bool vertical = layout_.scrollDirection == ScrollDirection::Vertical;
    Point o = contentOffset();
    if (vertical) {
        o.y = std::clamp(r.minY(), min.y, max.y);
    } else {
        o.x = std::clamp(r.minX(), min.x, max.x);
    }
    setContentOffset(o, animated);
}

bool CollectionView::tapItem(const IndexPath& ip) {
    if (!loaded_) reloadData();
    if (!valid(ip) || !canReceiveTouches()) return false;
    // Keeps the view alive through the delegate's callback, which may release the last other
    // reference; null, without throwing, when no shared_ptr owns the view.
    auto keep = weak_from_this().lock();
    if (!cellForItemAt(ip)) scrollToItem(ip);
    if (selected_ && *selected_ != ip) {
        if (auto c = cellForItemAt(*selected_)) c->setSelected(false);
    }
    selected_ = ip;
    if (auto c = cellForItemAt(ip)) c->setSelected(true);
    if (auto d = collectionDelegate()) d->didSelectItem(*this, ip);
    return true;
}

}  // namespace ui
