/*
 * A table that supplies its own rows and handles its own taps. The row number ties everything
 * together: it picks the title, the picture and the delegate call, so a change to the order or
 * number of rows must be made in titles, imageNames and didSelectRow alike.
 */
#include "QVSite/Chrome/PopoverTableView.h"

#include "QVSite/Chrome/AppFont.h"
#include "ui/graphics/Image.h"

namespace QVSite {

PopoverTableView::PopoverTableView(ui::Rect frame, ui::TableViewStyle style) : ui::TableView(frame, style) {
    setBounces(false);
    setBackgroundColor(ui::Color(0, 0, 0, 0));
    setSeparatorStyle(ui::TableViewSeparatorStyle::SingleLineEtched);
}

// The menu can only be handed out as its own delegate and data source once a shared pointer owns
// it, which is not yet so in the constructor. A menu made without create has neither set.
std::shared_ptr<PopoverTableView> PopoverTableView::create(ui::Rect frame, ui::TableViewStyle style) {
    auto menu = std::make_shared<PopoverTableView>(frame, style);
    menu->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(menu));
    menu->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(menu));
    return menu;
}

const std::vector<std::string>& PopoverTableView::titles() {
    static const std::vector<std::string> list{"回到首页", "刷新页面", "分享页面", "应用设置"};
    return list;
}

const std::vector<std::string>& PopoverTableView::imageNames() {
    static const std::vector<std::string> list{"home", "refresh", "share", "setting"};
    return list;
}

std::size_t PopoverTableView::numberOfRows(ui::TableView&, std::size_t) { return titles().size(); }

// Four rows make the menu 176 points high, which its pop-over needs to show them without
// scrolling.
double PopoverTableView::heightForRow(ui::TableView&, const ui::IndexPath&) { return 44; }

std::shared_ptr<ui::TableViewCell> PopoverTableView::cellForRow(ui::TableView&, const ui::IndexPath& indexPath) {
    // Four rows that never scroll away: cells are made fresh, not reused.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default);
    // A row past the end is drawn as the first one instead of reading outside the lists. The check
    // against titles also covers imageNames only while both have the same length.
    const std::size_t row = indexPath.row < titles().size() ? indexPath.row : 0;
    auto label = cell->textLabel();
    label->setText(titles()[row]);
    label->setTextColor(ui::Color(1, 1, 1, 1));
    label->setFont(appFont(16));
    cell->imageView()->setImage(ui::Image::named(imageNames()[row]));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(ui::Color(0, 0, 0, 0));
    return cell;
}

void PopoverTableView::didSelectRow(ui::TableView&, const ui::IndexPath& indexPath) {
    // Locked for the whole call, so the screen stays alive until its action returns.
    auto delegate = popoverDelegate.lock();
    if (!delegate) return;
    switch (indexPath.row) {
        case 0:
            delegate->popoverHome();
            break;
        case 1:
            delegate->popoverRefresh();
            break;
        case 2:
            delegate->popoverShare();
            break;
        case 3:
            delegate->popoverSetting();
            break;
        // Unlike cellForRow, an unknown row is ignored here and does not count as the first.
        default:
            break;
    }
}

}  // namespace QVSite
