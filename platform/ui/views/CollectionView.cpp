/*
 * Places a collection's items with a flow layout and asks for cells for those whose frames overlap
 * the visible bounds. A layout pass gets sizes from the delegate, stores the resulting frames by
 * section and item, sets the content size and passes the overlapping index paths to the
 * CellListView base. Frame lookups read those stored frames, so they answer from the latest pass.
 * Taps report to the delegate.
 */
#include "ui/views/CollectionView.h"

#include <algorithm>

namespace ui {

Size CollectionViewDelegate::sizeForItem(CollectionView& collection, const IndexPath&) {
    return collection.layout().itemSize;
}

CollectionView::CollectionView(Rect frame, CollectionViewFlowLayout layout) : CellListView(frame), layout_(layout) {}

void CollectionView::setLayout(const CollectionViewFlowLayout& layout) {
    layout_ = layout;
    if (isLoaded()) tile();
}

std::vector<std::size_t> CollectionView::itemCounts(CollectionViewDataSource& source) {
    std::vector<std::size_t> counts;
    std::size_t sections = source.numberOfSections(*this);
    for (std::size_t s = 0; s < sections; ++s) counts.push_back(source.numberOfItems(*this, s));
    return counts;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellFromDataSource(CollectionViewDataSource& source,
                                                                       const IndexPath& ip) {
    return source.cellForItem(*this, ip);
}

void CollectionView::layoutCells() {
    auto delegate = collectionDelegate();
    auto result = layout_.layout(counts(), bounds().size, [&](std::size_t s, std::size_t i) {
        return delegate ? delegate->sizeForItem(*this, {s, i}) : layout_.itemSize;
    });
    // Stored before showCells is called, because its callback reads each cell's frame from here.
    frames_ = std::move(result.frames);
    setContentSize(result.contentSize);

    Rect visibleRect = bounds();
    // The comparisons are strict: with visible y from 0 to 100, an item starting at y 100 is left
    // out. So is one of zero width or height.
    auto intersects = [&](const Rect& r) {
        return r.width() > 0 && r.height() > 0 && r.minX() < visibleRect.maxX() && r.maxX() > visibleRect.minX() &&
               r.minY() < visibleRect.maxY() && r.maxY() > visibleRect.minY();
    };
    std::vector<IndexPath> wanted;
    for (std::size_t s = 0; s < frames_.size(); ++s) {
        for (std::size_t i = 0; i < frames_[s].size(); ++i) {
            if (intersects(frames_[s][i])) wanted.push_back({s, i});
        }
    }
    showCells(wanted,
              [&](const IndexPath& ip, CollectionViewCell& cell, bool) { cell.setFrame(frames_[ip.section][ip.row]); });
}

Rect CollectionView::frameForItem(const IndexPath& ip) const {
    // Until the first layout pass no frames are stored, so every index path gives an empty
    // rectangle.
    if (ip.section >= frames_.size() || ip.row >= frames_[ip.section].size()) return {};
    return frames_[ip.section][ip.row];
}

bool CollectionView::tapItem(const IndexPath& ip) {
    return tapCell(ip, [&](const std::optional<IndexPath>& previous) {
        auto d = collectionDelegate();
        // When the previous selection is the tapped item itself, the deselect call is skipped but
        // didSelectItem is still sent.
        if (d && previous && *previous != ip) d->didDeselectItem(*this, *previous);
        if (d) d->didSelectItem(*this, ip);
    });
}

void CollectionView::selectItem(const IndexPath& ip, bool animated, bool scrollToLeftEdge) {
    if (!isValid(ip)) return;
    select(ip);
    if (!scrollToLeftEdge) return;
    scrollToCell(ip, animated);
    // Called while cells are being handed out, the new offset's cells come with the next layout.
    setNeedsLayout();
}

}  // namespace ui
