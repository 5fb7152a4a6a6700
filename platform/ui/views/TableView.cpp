/*
 * Lays out rows, section headers and the table's own header and footer in one column, and gives
 * cells to just the rows that overlap the visible bounds. A reload fetches the header views; each
 * tiling round then computes all positions from the top, places the visible cells and measures
 * automatic heights. Measured heights are cached by index path and feed the next round, because
 * they shift everything below. The cache holds only while the data and the width stay the same.
 */
#include "ui/views/TableView.h"

#include <algorithm>

namespace ui {

double TableViewDelegate::heightForRow(TableView& table, const IndexPath&) { return table.rowHeight(); }

double TableViewDelegate::heightForHeader(TableView& table, std::size_t) { return table.sectionHeaderHeight(); }

TableView::TableView(Rect frame, TableViewStyle style) : CellListView(frame), style_(style) {
    setBackgroundColor(style == TableViewStyle::Grouped ? Color(0.94, 0.94, 0.96) : Color::white());
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    // Until the table is loaded the view is just attached; computeGeometry places it later.
    if (isLoaded()) tile();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_) addSubview(tableFooterView_);
    if (isLoaded()) tile();
}

std::vector<std::size_t> TableView::itemCounts(TableViewDataSource& source) {
    std::vector<std::size_t> counts;
    std::size_t sections = source.numberOfSections(*this);
    for (std::size_t s = 0; s < sections; ++s) counts.push_back(source.numberOfRows(*this, s));
    return counts;
}

std::shared_ptr<TableViewCell> TableView::cellFromDataSource(TableViewDataSource& source, const IndexPath& ip) {
    return source.cellForRow(*this, ip);
}

void TableView::dataReloaded() {
    for (auto& h : headerViews_) {
        if (h) h->removeFromSuperview();
    }
    headerViews_.clear();
    // After a reload the same index path may stand for a different row, so old heights cannot be
    // trusted.
    measuredHeights_.clear();
    auto delegate = tableDelegate();
    for (std::size_t s = 0; s < numberOfSections(); ++s) {
        auto header = delegate ? delegate->viewForHeader(*this, s) : nullptr;
        if (header) addSubview(header);
        // Null headers are stored too, so that the index in headerViews_ equals the section
        // number, which computeGeometry relies on.
        headerViews_.push_back(header);
    }
}

void TableView::computeGeometry() {
    auto delegate = tableDelegate();
    double width = bounds().width();
    const auto& rowCounts = counts();
    double y = 0;
    if (tableHeaderView_) {
        Rect f = tableHeaderView_->frame();
        // The header view keeps its own height but is stretched to the table's width; the rows
        // start below it.
        tableHeaderView_->setFrame({0, 0, width, f.height()});
        y = f.height();
    }
    sections_.assign(rowCounts.size(), {});
    for (std::size_t s = 0; s < rowCounts.size(); ++s) {
        Section& sec = sections_[s];
        double h = delegate ? delegate->heightForHeader(*this, s) : sectionHeaderHeight_;
        // An automatic header takes the height its view already has, or none without a view. This
        // is tested before negative heights are raised to 0, since the automatic marker is itself
        // -1.
        if (h == automaticDimension) h = headerViews_[s] ? headerViews_[s]->frame().height() : 0;
        sec.headerY = y;
        sec.headerHeight = std::max(0.0, h);
        if (headerViews_[s]) headerViews_[s]->setFrame({0, y, width, sec.headerHeight});
        y += sec.headerHeight;
        for (std::size_t r = 0; r < rowCounts[s]; ++r) {
            IndexPath ip{s, r};
            double rh = delegate ? delegate->heightForRow(*this, ip) : rowHeight_;
            if (rh == automaticDimension) {
                auto m = measuredHeights_.find(ip);
                // A row not yet measured uses the estimate, or 44 if none is set, until its cell
                // is shown.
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
    // The content size follows the sum of the heights, so it changes as estimates give way to
    // measured heights.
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
            // Rows that merely touch an edge do not count. With bounds from 100 to 500, a row at
            // 88 to 132 shows, while one ending at 100 or starting at 500 does not. Rows of zero
            // height get no cell.
            if (sec.rowHeight[r] > 0 && sec.rowY[r] < bottom && sec.rowY[r] + sec.rowHeight[r] > top) {
                wanted.push_back({s, r});
            }
        }
    }
    auto delegate = tableDelegate();
    bool remeasured = false;
    double width = visibleRect.width();
    showCells(wanted, [&](const IndexPath& ip, TableViewCell& cell, bool fresh) {
        if (fresh) {
            double asked = delegate ? delegate->heightForRow(*this, ip) : rowHeight_;
            // Each automatic row is measured once per cached width; later rounds reuse the stored
            // height.
            if (asked == automaticDimension && !measuredHeights_.count(ip)) {
                double h = cell.fittingHeight(width);
                measuredHeights_[ip] = h;
                // If a row was laid out at 44 and measures 60, the rows below must move down by
                // 16, so another round is needed.
                if (h != sections_[ip.section].rowHeight[ip.row]) remeasured = true;
            }
        }
        auto& sec = sections_[ip.section];
        // Uses this round's geometry even when the height has just been measured; the next round
        // corrects the frame.
        cell.setFrame({0, sec.rowY[ip.row], width, sec.rowHeight[ip.row]});
        cell.setSeparator(separatorStyle_ != TableViewSeparatorStyle::None, separatorColor_);
    });
    return remeasured;
}

// Stops at the first round that finds no differing height, and after eight rounds at the latest.
void TableView::layoutCells() {
    // Measured heights move the rows below them; a few rounds settle which rows show.
    for (int round = 0; round < 8 && tileOnce(); ++round) {
    }
}

void TableView::boundsSizeDidChange(Size oldSize) {
    // Automatic heights depend on the width, so a change of height alone keeps them. They are
    // cleared before the base class runs, as its offset hook may tile again.
    if (oldSize.width != bounds().width()) measuredHeights_.clear();
    ScrollView::boundsSizeDidChange(oldSize);
}

Rect TableView::rectForRow(const IndexPath& ip) const {
    // Checks against the geometry of the last tiling, so a row gets a rectangle only once it has
    // been laid out.
    if (ip.section >= sections_.size() || ip.row >= sections_[ip.section].rowY.size()) return {};
    auto& sec = sections_[ip.section];
    return {0, sec.rowY[ip.row], bounds().width(), sec.rowHeight[ip.row]};
}

bool TableView::tapRow(const IndexPath& ip) {
    return tapCell(ip, [&](const std::optional<IndexPath>& previous) {
        auto delegate = tableDelegate();
        // The old row's deselection is reported before the new selection; tapping the row already
        // selected reports only the selection again.
        if (delegate && previous && *previous != ip) delegate->didDeselectRow(*this, *previous);
        if (delegate) delegate->didSelectRow(*this, ip);
    });
}

}  // namespace ui
