#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/views/IndexPath.h"
#include "ui/views/ReusePool.h"
#include "ui/views/ScrollView.h"

namespace ui {

// What tables and collections share: cells at index paths in sections, of which only
// those inside the visible rectangle have a cell. Cells that leave it, or that
// reloadData drops, wait in a reuse pool and are handed out again by
// dequeueReusableCell. A subclass says how many items a data source has, asks it for
// a cell, and places the items; this class keeps the visible cells, the selection and
// the pool. `Cell` has reuseIdentifier(), prepareForReuse() and setSelected(bool).
template <class Cell, class DataSource, class Delegate>
class CellListView : public ScrollView {
public:
    using CellFactory = typename ReusePool<Cell>::Factory;

    std::shared_ptr<DataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<DataSource> dataSource) { dataSource_ = std::move(dataSource); }
    // Also the scroll view's delegate.
    void setDelegate(const std::shared_ptr<Delegate>& delegate) {
        listDelegate_ = delegate;
        ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate));
    }

    void registerClass(const std::string& identifier, CellFactory factory) {
        pool_.registerFactory(identifier, std::move(factory));
    }
    // A cell that left the screen (prepared for reuse), else a new one; null when the
    // identifier was never registered and none waits.
    std::shared_ptr<Cell> dequeueReusableCell(const std::string& identifier) { return pool_.dequeue(identifier); }
    std::size_t createdCellCount() const { return pool_.createdCount(); }

    // Asks the data source again and lays out the cells now visible.
    void reloadData() {
        loaded_ = true;
        while (!visible_.empty()) recycle(visible_.begin()->first);
        counts_.clear();
        if (auto source = dataSource()) counts_ = itemCounts(*source);
        dataReloaded();
        if (selected_ && !isValid(*selected_)) selected_.reset();
        tile();
    }
    std::size_t numberOfSections() const { return counts_.size(); }

    std::optional<IndexPath> indexPathForCell(const Cell& cell) const {
        for (auto& [ip, c] : visible_) {
            if (c.get() == &cell) return ip;
        }
        return std::nullopt;
    }
    std::vector<std::shared_ptr<Cell>> visibleCells() const {
        std::vector<std::shared_ptr<Cell>> cells;
        for (auto& [ip, c] : visible_) cells.push_back(c);
        return cells;
    }

    void layoutSubviews() override {
        if (!loaded_) {
            reloadData();
        } else {
            tile();
        }
    }

protected:
    explicit CellListView(Rect frame) : ScrollView(frame) {}

    // The number of items in each section, from the data source.
    virtual std::vector<std::size_t> itemCounts(DataSource& source) = 0;
    virtual std::shared_ptr<Cell> cellFromDataSource(DataSource& source, const IndexPath& indexPath) = 0;
    // Called by reloadData once the counts are read again, before the cells are laid out.
    virtual void dataReloaded() {}
    // Lays the items out, then hands cells to the visible ones through showCells.
    virtual void layoutCells() = 0;
    // In content coordinates; empty for an item that does not exist.
    virtual Rect cellRect(const IndexPath& indexPath) const = 0;
    virtual bool scrollsVertically() const { return true; }

    void contentOffsetDidChange() override {
        if (loaded_) tile();
    }

    bool isLoaded() const { return loaded_; }
    std::shared_ptr<Delegate> listDelegate() const { return listDelegate_.lock(); }
    std::size_t itemCount(std::size_t section) const { return section < counts_.size() ? counts_[section] : 0; }
    const std::vector<std::size_t>& counts() const { return counts_; }
    bool isValid(const IndexPath& ip) const { return ip.section < counts_.size() && ip.row < counts_[ip.section]; }

    void tile() {
        if (tiling_) return;
        tiling_ = true;
        layoutCells();
        tiling_ = false;
    }

    // Takes the cells of items no longer in `wanted` (sorted) back into the pool, then
    // gives each wanted item its cell: the one it has, else one from the data source
    // put under the other subviews. `place` sets each cell's frame; `fresh` says the
    // cell was just handed out.
    void showCells(const std::vector<IndexPath>& wanted,
                   const std::function<void(const IndexPath&, Cell& cell, bool fresh)>& place) {
        std::vector<IndexPath> gone;
        for (auto& [ip, cell] : visible_) {
            if (!std::binary_search(wanted.begin(), wanted.end(), ip)) gone.push_back(ip);
        }
        for (auto& ip : gone) recycle(ip);
        auto source = dataSource();
        for (auto& ip : wanted) {
            auto it = visible_.find(ip);
            std::shared_ptr<Cell> cell = it != visible_.end() ? it->second : nullptr;
            bool fresh = !cell;
            if (fresh) {
                if (!source) break;
                cell = cellFromDataSource(*source, ip);
                if (!cell) continue;
                cell->removeFromSuperview();
                insertSubview(cell, 0);  // under headers and the like
                visible_[ip] = cell;
                cell->setSelected(selected_ == ip);
            }
            place(ip, *cell, fresh);
        }
    }

    std::shared_ptr<Cell> visibleCell(const IndexPath& ip) const {
        auto it = visible_.find(ip);
        return it == visible_.end() ? nullptr : it->second;
    }
    std::vector<IndexPath> visibleIndexPaths() const {
        std::vector<IndexPath> paths;
        for (auto& [ip, c] : visible_) paths.push_back(ip);
        return paths;
    }

    const std::optional<IndexPath>& selectedIndexPath() const { return selected_; }
    void select(const IndexPath& ip) {
        if (!isValid(ip)) return;
        if (selected_ && *selected_ != ip) {
            if (auto c = visibleCell(*selected_)) c->setSelected(false);
        }
        selected_ = ip;
        if (auto c = visibleCell(ip)) c->setSelected(true);
    }
    void deselect(const IndexPath& ip) {
        if (selected_ != ip) return;
        selected_.reset();
        if (auto c = visibleCell(ip)) c->setSelected(false);
    }

    // Brings the item to the top (or the left edge, scrolling sideways), as near as the
    // content allows.
    void scrollToCell(const IndexPath& ip, bool animated) {
        if (!loaded_) reloadData();
        Rect r = cellRect(ip);
        if (r.isEmpty()) return;
        Point min = minimumContentOffset(), max = maximumContentOffset();
        Point o = contentOffset();
        if (scrollsVertically()) {
            o.y = std::clamp(r.minY(), min.y, max.y);
        } else {
            o.x = std::clamp(r.minX(), min.x, max.x);
        }
        setContentOffset(o, animated);
    }

    // A person tapping the item: scrolled into view if needed and selected, then
    // `tellDelegate` hears which item was selected before. False for an item that does
    // not exist or when the view takes no touches.
    bool tapCell(const IndexPath& ip,
                 const std::function<void(const std::optional<IndexPath>& previous)>& tellDelegate) {
        if (!loaded_) reloadData();
        if (!isValid(ip) || !canReceiveTouches()) return false;
        auto keep = weak_from_this().lock();
        if (!visibleCell(ip)) scrollToCell(ip, false);
        std::optional<IndexPath> previous = selected_;
        select(ip);
        tellDelegate(previous);
        return true;
    }

private:
    void recycle(const IndexPath& ip) {
        auto it = visible_.find(ip);
        if (it == visible_.end()) return;
        auto cell = it->second;
        visible_.erase(it);
        cell->removeFromSuperview();
        pool_.enqueue(cell);
    }

    std::weak_ptr<DataSource> dataSource_;
    std::weak_ptr<Delegate> listDelegate_;
    ReusePool<Cell> pool_;
    bool loaded_ = false;
    bool tiling_ = false;
    std::vector<std::size_t> counts_;
    std::map<IndexPath, std::shared_ptr<Cell>> visible_;
    std::optional<IndexPath> selected_;
};

}  // namespace ui
