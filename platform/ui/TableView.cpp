/*
 * Lays out header, sections, rows and footer in one column and keeps cells only for the rows that
 * show. reloadData() caches the counts from the data source and the section headers from the
 * delegate, then tile() repeats tileOnce(), which computes the positions, recycles cells that left
 * and asks the source for those that came in. A row of automatic height is placed by estimate
 * until its cell is made and measured, so one round may move rows and call for another. Selection
 * is kept as an index path, apart from the cells.
 */
#include "ui/TableView.h"

#include <algorithm>

namespace ui {

double TableViewDelegate::heightForRow(TableView& table, const IndexPath&) { return table.rowHeight(); }

double TableViewDelegate::heightForHeader(TableView& table, std::size_t) { return table.sectionHeaderHeight(); }

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    setBackgroundColor(style == TableViewStyle::Grouped ? Color(0.94, 0.94, 0.96) : Color::white());
}

void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& delegate) {
    tableDelegate_ = delegate;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate));
}

void TableView::registerClass(const std::string& identifier, CellFactory factory) {
    pool_.registerFactory(identifier, std::move(factory));
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    return pool_.dequeue(identifier);
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    // Before the first load there are no positions to update; reloadData() places the view later.
    if (loaded_) tile();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_) addSubview(tableFooterView_);
    if (loaded_) tile();
}

std::size_t TableView::numberOfRows(std::size_t section) const {
    return section < rowCounts_.size() ? rowCounts_[section] : 0;
}

bool TableView::validIndexPath(const IndexPath& ip) const {
    return ip.section < rowCounts_.size() && ip.row < rowCounts_[ip.section];
}

void TableView::recycle(const IndexPath& ip) {
    auto it = visible_.find(ip);
    if (it == visible_.end()) return;
    // Holds the cell past the erase; ip may be the map's own key, as from reloadData(), and must
    // not be read afterwards.
    auto cell = it->second;
    visible_.erase(it);
    cell->removeFromSuperview();
    pool_.enqueue(cell);
}

void TableView::reloadData() {
    loaded_ = true;
    while (!visible_.empty()) recycle(visible_.begin()->first);
    for (auto& h : headerViews_) {
        if (h) h->removeFromSuperview();
    }
    headerViews_.clear();
    // Measured heights are kept by index path, and after a reload the same path may stand for
    // another row.
    measuredHeights_.clear();
    rowCounts_.clear();
    auto source = dataSource();
    if (source) {
        std::size_t count = source->numberOfSections(*this);
        for (std::size_t s = 0; s < count; ++s) rowCounts_.push_back(source->numberOfRows(*this, s));
    }
    auto delegate = tableDelegate();
    for (std::size_t s = 0; s < rowCounts_.size(); ++s) {
        auto header = delegate ? delegate->viewForHeader(*this, s) : nullptr;
        if (header) addSubview(header);
        // A null is stored too, so that headerViews_ keeps one entry per section and can be
        // indexed by section.
        headerViews_.push_back(header);
    }
    if (selected_ && !validIndexPath(*selected_)) selected_.reset();
    tile();
}

void TableView::computeGeometry() {
    auto delegate = tableDelegate();
    double width = bounds().width();
    // y runs down the content: with a 50 high table header, a 30 high section header and two rows
    // of 44, the rows start at 80 and 124 and the content ends at 168.
    double y = 0;
    if (tableHeaderView_) {
        Rect f = tableHeaderView_->frame();
        tableHeaderView_->setFrame({0, 0, width, f.height()});
        y = f.height();
    }
    sections_.assign(rowCounts_.size(), {});
    for (std::size_t s = 0; s < rowCounts_.size(); ++s) {
        Section& sec = sections_[s];
        double h = delegate ? delegate->heightForHeader(*this, s) : sectionHeaderHeight_;
        // An automatic header height comes from the header's own frame, which the setFrame below
        // leaves at that height for later passes.
        if (h == automaticDimension) h = headerViews_[s] ? headerViews_[s]->frame().height() : 0;
        sec.headerY = y;
        sec.headerHeight = std::max(0.0, h);
        if (headerViews_[s]) headerViews_[s]->setFrame({0, y, width, sec.headerHeight});
        y += sec.headerHeight;
        for (std::size_t r = 0; r < rowCounts_[s]; ++r) {
            IndexPath ip{s, r};
            // Asked for every row on every round, shown or not, and so again on each scroll; a
            // delegate's answer should be cheap.
            double rh = delegate ? delegate->heightForRow(*this, ip) : rowHeight_;
            if (rh == automaticDimension) {
                auto m = measuredHeights_.find(ip);
                // A measured height wins, then a positive estimate, then 44.
                rh = m != measuredHeights_.end() ? m->second : (estimatedRowHeight_ > 0 ? estimatedRowHeight_ : 44);
            }
            sec.rowY.push_back(y);
            sec.rowHeight.push_back(std::max(0.0, rh));
            y += sec.rowHeight.back();
        }
    }
    if (tableFooterView_) {
        Rect f = tableFooterView_->frame();
        tableFooterView_->setFrame({0, y, width, f.height()});
        y += f.height();
    }
    setContentSize({width, y});
}

bool TableView::tileOnce() {
    computeGeometry();
    Rect visibleRect = bounds();
    double top = visibleRect.minY(), bottom = visibleRect.maxY();
    std::vector<IndexPath> wanted;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        auto& sec = sections_[s];
        for (std::size_t r = 0; r < sec.rowY.size(); ++r) {
            // A row that only touches an edge is left out, and one of zero height never gets a
            // cell.
            if (sec.rowHeight[r] > 0 && sec.rowY[r] < bottom && sec.rowY[r] + sec.rowHeight[r] > top) {
                wanted.push_back({s, r});
            }
        }
    }
    std::vector<IndexPath> gone;
    for (auto& [ip, cell] : visible_) {
        if (!std::binary_search(wanted.begin(), wanted.end(), ip)) gone.push_back(ip);
    }
    for (auto& ip : gone) recycle(ip);

    auto source = dataSource();
    auto delegate = tableDelegate();
    bool remeasured = false;
    double width = visibleRect.width();
    for (auto& ip : wanted) {
        auto it = visible_.find(ip);
        std::shared_ptr<TableViewCell> cell = it != visible_.end() ? it->second : nullptr;
        if (!cell) {
            if (!source) break;
            cell = source->cellForRow(*this, ip);
            if (!cell) continue;
            cell->removeFromSuperview();
            insertSubview(cell, 0);  // under headers
            visible_[ip] = cell;
            cell->setSelected(selected_ == ip);
            double asked = delegate ? delegate->heightForRow(*this, ip) : rowHeight_;
            if (asked == automaticDimension && !measuredHeights_.count(ip)) {
                double h = cell->fittingHeight(width);
                measuredHeights_[ip] = h;
                // An estimate of 44 against a fitted 60 leaves the rows below 16 too high, so
                // another round is due; a match needs none.
                if (h != sections_[ip.section].rowHeight[ip.row]) remeasured = true;
            }
        }
        auto& sec = sections_[ip.section];
        cell->setFrame({0, sec.rowY[ip.row], width, sec.rowHeight[ip.row]});
        cell->setSeparator(separatorStyle_ != TableViewSeparatorStyle::None, separatorColor_);
    }
    return remeasured;
}

void TableView::tile() {
    if (tiling_) return;
    // Callbacks and setContentSize may move the offset and lead back here; the nested call must
    // not rebuild sections_ under the loops.
    tiling_ = true;
    // Measured heights move the rows below them; a few rounds settle which rows show.
    for (int round = 0; round < 8 && tileOnce(); ++round) {
    }
    tiling_ = false;
}

void TableView::layoutSubviews() {
    if (!loaded_) {
        reloadData();
    } else {
        tile();
    }
}

void TableView::contentOffsetDidChange() {
    if (loaded_) tile();
}

void TableView::boundsSizeDidChange(Size oldSize) {
    // A fitted height holds only for the width it was measured at; a change of height alone keeps
    // them.
    if (oldSize.width != bounds().width()) measuredHeights_.clear();
    ScrollView::boundsSizeDidChange(oldSize);
}

Rect TableView::rectForRow(const IndexPath& ip) const {
    // Positions come from the last pass, so before the first load every row gives an empty
    // rectangle.
    if (ip.section >= sections_.size() || ip.row >= sections_[ip.section].rowY.size()) return {};
    auto& sec = sections_[ip.section];
    return {0, sec.rowY[ip.row], bounds().width(), sec.rowHeight[ip.row]};
}

std::shared_ptr<TableViewCell> TableView::cellForRowAt(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (auto& [ip, c] : visible_) {
        if (c.get() == &cell) return ip;
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (auto& [ip, c] : visible_) cells.push_back(c);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> paths;
    for (auto& [ip, c] : visible_) paths.push_back(ip);
    return paths;
}

void TableView::selectRow(const IndexPath& ip) {
    // Checked against the cached counts, so nothing can be selected before the first load. The
    // delegate is not told here; tapRow() does that.
    if (!validIndexPath(ip)) return;
    if (selected_ && *selected_ != ip) {
        if (auto c = cellForRowAt(*selected_)) c->setSelected(false);
    }
    selected_ = ip;
    if (auto c = cellForRowAt(ip)) c->setSelected(true);
}

void TableView::deselectRow(const IndexPath& ip) {
    if (selected_ != ip) return;
    selected_.reset();
    if (auto c = cellForRowAt(ip)) c->setSelected(false);
}

void TableView::scrollToRow(const IndexPath& ip, bool animated) {
    if (!loaded_) reloadData();
    Rect r = rectForRow(ip);
    if (r.isEmpty()) return;
    Point min = minimumContentOffset(), max = maximumContentOffset();
    // Clamping keeps the last rows from scrolling past the end: a row at 900 with a maximum of 700
    // goes to 700.
    setContentOffset({contentOffset().x, std::clamp(r.minY(), min.y, max.y)}, animated);
}

bool TableView::tapRow(const IndexPath& ip) {
    if (!loaded_) reloadData();
    if (!validIndexPath(ip) || !canReceiveTouches()) return false;
    // Keeps the table alive while the delegate's callbacks run, as they may release the last other
    // reference.
    auto keep = weak_from_this().lock();
    if (!cellForRowAt(ip)) scrollToRow(ip);
    // Copied before selectRow() overwrites it. A tap on the selected row reports only the
    // selection; a tap on another reports the deselection first.
    std::optional<IndexPath> previous = selected_;
    selectRow(ip);
    auto delegate = tableDelegate();
    if (delegate && previous && *previous != ip) delegate->didDeselectRow(*this, *previous);
    if (delegate) delegate->didSelectRow(*this, ip);
    return true;
}

}  // namespace ui
