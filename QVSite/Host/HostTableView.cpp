/*
 * Keeps the chat lines in a vector and feeds them to a table as its data source. Each new line is
 * stored, the vector is trimmed, the table reloads and the view scrolls, in that order. Row
 * numbers are indexes into the vector, so any change to it needs a reload.
 */
#include "QVSite/Host/HostTableView.h"

#include <algorithm>

#include "QVSite/Host/HostMessageCell.h"
#include "ui/views/Constraints.h"

namespace QVSite {

// build() calls shared_from_this(), which needs an owning shared_ptr, so it cannot run in the
// constructor.
std::shared_ptr<HostTableView> HostTableView::create(ui::Rect frame) {
    auto list = std::make_shared<HostTableView>(frame);
    list->build();
    return list;
}

HostTableView::HostTableView(ui::Rect frame) : ui::View(frame), tableView_(ui::TableView::create()) {}

void HostTableView::build() {
    setBackgroundColor(ui::Color::clear());
    auto self = std::static_pointer_cast<HostTableView>(shared_from_this());
    // The list owns the table, so a strong reference back would keep both alive.
    tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    tableView_->registerClass<HostMessageCell>(HostMessageCellIdentifier);
    tableView_->setRowHeight(ui::TableView::automaticDimension);
    tableView_->setEstimatedRowHeight(estimatedRowHeight);
    tableView_->setBackgroundColor(ui::Color::clear());
    tableView_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    tableView_->setShowsVerticalScrollIndicator(false);
    addSubview(tableView_);
    ui::Constraints::make(tableView_, [](ui::ConstraintMaker& make) { make.edges().equalToSuperview(); });
}

void HostTableView::addMessage(ui::AttributedString message) {
    messages_.push_back(std::move(message));
    trimMessages();
    tableView_->reloadData();
    scrollToBottom();
}

void HostTableView::trimMessages() {
    if (messages_.size() <= maximumMessages) return;
    // With 201 lines, end minus 200 is the second one, so just the oldest goes.
    messages_.erase(messages_.begin(), messages_.end() - static_cast<std::ptrdiff_t>(maximumMessages));
}

void HostTableView::scrollToBottom() {
    // Layout runs first so that the content height includes the new row. Content of 900 in a view
    // of 600 scrolls to 300.
    tableView_->setNeedsLayout();
    tableView_->layoutIfNeeded();
    double y = std::max(0.0, tableView_->contentSize().height - tableView_->bounds().height());
    tableView_->setContentOffset({0, y}, true);
}

std::size_t HostTableView::numberOfRows(ui::TableView&, std::size_t) { return messages_.size(); }

std::shared_ptr<ui::TableViewCell> HostTableView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<HostMessageCell>(table.dequeueReusableCell(HostMessageCellIdentifier));
    if (!cell) cell = std::make_shared<HostMessageCell>(ui::TableViewCellStyle::Default, HostMessageCellIdentifier);
    if (indexPath.row < messages_.size()) cell->setMessage(messages_[indexPath.row]);
    return cell;
}

}  // namespace QVSite
