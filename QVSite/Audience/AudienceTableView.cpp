/*
 * Keeps the chat's rows in an array and shows them through a table for which it is both data
 * source and delegate. addMessage drives everything: it appends a row, drops the oldest beyond the
 * limit, reloads the table and scrolls down, and the table then asks back for counts, heights and
 * cells. Array index and table row are the same number, so a change to the array must be followed
 * by a reload.
 */
#include "QVSite/Audience/AudienceTableView.h"

#include <algorithm>

#include "QVSite/Audience/AudienceMessageCell.h"
#include "ui/controllers/Screen.h"
#include "ui/views/Constraints.h"

namespace QVSite {

namespace {

// 10 points above the bubble and 10 below.
constexpr double kRowPadding = 20;

}  // namespace

// Building is a second step because shared_from_this does not work until a shared_ptr owns the
// object, which is not yet so in the constructor.
std::shared_ptr<AudienceTableView> AudienceTableView::create(kits::ImageCache& images, const ui::Screen& screen,
                                                             ui::Rect frame) {
    auto list = std::make_shared<AudienceTableView>(images, screen, frame);
    list->build();
    return list;
}

AudienceTableView::AudienceTableView(kits::ImageCache& images, const ui::Screen& screen, ui::Rect frame)
    : ui::View(frame),
      images_(images),
      screen_(screen),
      tableView_(ui::TableView::create(ui::Rect(), ui::TableViewStyle::Plain)) {}

void AudienceTableView::build() {
    setBackgroundColor(ui::Color::clear());
    auto self = std::static_pointer_cast<AudienceTableView>(shared_from_this());
    tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    // The capture refers to the cache itself, not to this list's member, so the cache must outlive
    // the table and its cells.
    tableView_->registerClass(AudienceMessageCellIdentifier, [&images = images_](const std::string& identifier) {
        return std::make_shared<AudienceMessageCell>(images, ui::TableViewCellStyle::Default, identifier);
    });
    tableView_->setBackgroundColor(ui::Color::fromHexString("#F3F5F6"));
    tableView_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    tableView_->setShowsVerticalScrollIndicator(false);
    addSubview(tableView_);
    ui::Constraints::make(tableView_, [](ui::ConstraintMaker& make) { make.edges().equalToSuperview().inset(0); });
}

void AudienceTableView::addMessage(const ui::AttributedString& text, const std::string& avatarUrl,
                                   LiveMessageType type) {
    messageArray_.push_back(LiveMessage::create(text, avatarUrl, type, screen_.bounds().width()));
    trimMessages();
    tableView_->reloadData();
    scrollToBottom();
}

void AudienceTableView::trimMessages() {
    // Without this check, end() - maximumRows would point before the start of a shorter array.
    // With 201 rows the erase below removes just the first.
    if (messageArray_.size() <= maximumRows) return;
    messageArray_.erase(messageArray_.begin(), messageArray_.end() - maximumRows);
}

void AudienceTableView::scrollToBottom() {
    // The layout is forced so that the content height already counts the reloaded rows. Content of
    // 900 in a table 400 high scrolls to 500; content of 300 stays at 0.
    tableView_->setNeedsLayout();
    tableView_->layoutIfNeeded();
    double y = std::max(0.0, tableView_->contentSize().height - tableView_->bounds().height());
    tableView_->setContentOffset(ui::Point{0, y}, true);
}

std::size_t AudienceTableView::numberOfRows(ui::TableView&, std::size_t) { return messageArray_.size(); }

std::shared_ptr<ui::TableViewCell> AudienceTableView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) {
    auto cell =
        std::dynamic_pointer_cast<AudienceMessageCell>(table.dequeueReusableCell(AudienceMessageCellIdentifier));
    // A row past the end gets its cell back unfilled, so the array is not read out of range.
    if (!cell || indexPath.row >= messageArray_.size()) return cell;
    // The cell takes the row's width before it lays itself out for the row.
    cell->setFrame(table.rectForRow(indexPath));
    cell->setMessage(messageArray_[indexPath.row]);
    return cell;
}

double AudienceTableView::heightForRow(ui::TableView&, const ui::IndexPath& indexPath) {
    if (indexPath.row >= messageArray_.size()) return 0;
    // A bubble 44 high makes a row of 64; the padding has to agree with the cell's margin of 10,
    // at which the bubble starts.
    return messageArray_[indexPath.row]->backImageSize.height + kRowPadding;
}

}  // namespace QVSite
