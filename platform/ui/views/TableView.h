#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/views/CellListView.h"
#include "ui/views/IndexPath.h"
#include "ui/views/TableViewCell.h"

namespace ui {

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual std::size_t numberOfSections(TableView&) { return 1; }
    virtual std::size_t numberOfRows(TableView&, std::size_t section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath& indexPath) = 0;
};

// Heights and selection. Unless overridden, rows take the table's rowHeight and
// headers its sectionHeaderHeight.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual double heightForRow(TableView& table, const IndexPath& indexPath);
    virtual std::shared_ptr<View> viewForHeader(TableView&, std::size_t /*section*/) { return nullptr; }
    virtual double heightForHeader(TableView& table, std::size_t section);
    virtual void didSelectRow(TableView&, const IndexPath&) {}
    virtual void didDeselectRow(TableView&, const IndexPath&) {}
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewSeparatorStyle { None, SingleLine, SingleLineEtched };

// Rows in sections, laid out one under the other, with section headers and a table
// header and footer.
class TableView : public CellListView<TableViewCell, TableViewDataSource, TableViewDelegate> {
public:
    // A row or header height measured from the content.
    static constexpr double automaticDimension = -1;

    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
    static std::shared_ptr<TableView> create(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain) {
        return std::make_shared<TableView>(frame, style);
    }
    std::string className() const override { return "TableView"; }

    TableViewStyle style() const { return style_; }
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return listDelegate(); }

    using CellListView::registerClass;
    // Registers a cell class constructed from (style, reuse identifier).
    template <class Cell>
    void registerClass(const std::string& identifier) {
        registerClass(identifier,
                      [](const std::string& id) { return std::make_shared<Cell>(TableViewCellStyle::Default, id); });
    }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { rowHeight_ = height; }
    double estimatedRowHeight() const { return estimatedRowHeight_; }
    void setEstimatedRowHeight(double height) { estimatedRowHeight_ = height; }
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height) { sectionHeaderHeight_ = height; }
    TableViewSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewSeparatorStyle style) { separatorStyle_ = style; }
    const Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& color) { separatorColor_ = color; }

    const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> view);

    std::size_t numberOfRows(std::size_t section) const { return itemCount(section); }
    // In content coordinates; empty for a row that does not exist.
    Rect rectForRow(const IndexPath& indexPath) const;

    std::shared_ptr<TableViewCell> cellForRowAt(const IndexPath& indexPath) const { return visibleCell(indexPath); }
    std::vector<IndexPath> indexPathsForVisibleRows() const { return visibleIndexPaths(); }

    void selectRow(const IndexPath& indexPath) { select(indexPath); }
    void deselectRow(const IndexPath& indexPath) { deselect(indexPath); }
    const std::optional<IndexPath>& indexPathForSelectedRow() const { return selectedIndexPath(); }
    // Brings the row to the top (or as near as the content allows).
    void scrollToRow(const IndexPath& indexPath, bool animated = false) { scrollToCell(indexPath, animated); }
    // A person tapping the row: scrolled into view, selected, and the delegate told.
    // False for a row that does not exist or when the table takes no touches.
    bool tapRow(const IndexPath& indexPath);

protected:
    std::vector<std::size_t> itemCounts(TableViewDataSource& source) override;
    std::shared_ptr<TableViewCell> cellFromDataSource(TableViewDataSource& source, const IndexPath& indexPath) override;
    void dataReloaded() override;
    void layoutCells() override;
    Rect cellRect(const IndexPath& indexPath) const override { return rectForRow(indexPath); }
    void boundsSizeDidChange(Size oldSize) override;

private:
    struct Section {
        double headerY = 0, headerHeight = 0;
        std::vector<double> rowY, rowHeight;
    };
    void computeGeometry();
    // Gives visible rows cells and takes cells from rows that left; answers whether a
    // newly measured automatic height changed the geometry.
    bool tileOnce();

    TableViewStyle style_;
    double rowHeight_ = 44;
    double estimatedRowHeight_ = 0;
    double sectionHeaderHeight_ = automaticDimension;
    TableViewSeparatorStyle separatorStyle_ = TableViewSeparatorStyle::SingleLine;
    Color separatorColor_ = Color(0.78, 0.78, 0.8);
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;

    std::vector<Section> sections_;
    std::vector<std::shared_ptr<View>> headerViews_;
    std::map<IndexPath, double> measuredHeights_;
};

}  // namespace ui
