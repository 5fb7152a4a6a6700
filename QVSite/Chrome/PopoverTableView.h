#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QVSite/Chrome/PopoverDelegate.h"
#include "ui/views/TableView.h"

namespace QVSite {

// The More menu: four fixed rows, 44 points each, white titles with their
// pictures on a clear background, no highlight; a tapped row calls its action
// on popoverDelegate. The menu neither bounces nor closes itself.
class PopoverTableView : public ui::TableView, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    PopoverTableView(ui::Rect frame, ui::TableViewStyle style);
    // The menu as its own data source and delegate.
    static std::shared_ptr<PopoverTableView> create(ui::Rect frame, ui::TableViewStyle style);

    std::string className() const override { return "PopoverTableView"; }

    // "回到首页", "刷新页面", "分享页面", "应用设置".
    static const std::vector<std::string>& titles();
    // "home", "refresh", "share", "setting".
    static const std::vector<std::string>& imageNames();

    // Held weakly: the screen that owns the menu's pop-over is its delegate.
    std::weak_ptr<PopoverDelegate> popoverDelegate;

    using ui::TableView::numberOfRows;
    // ui::TableViewDataSource
    std::size_t numberOfRows(ui::TableView& table, std::size_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    // ui::TableViewDelegate
    double heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
};

}  // namespace QVSite
