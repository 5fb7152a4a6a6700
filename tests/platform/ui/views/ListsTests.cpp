/*
 * Drives tables, scroll views and collection views without a screen, through fake data sources and
 * delegates that record what they are asked and told. A table or collection view asks its data
 * source for the cells near the visible area, and the data source takes them from a pool by
 * identifier, so scrolling hands the same cells out again. Class registration must come before the
 * first load, because loading already asks for cells. Scroll tests compare the whole list of
 * delegate events, so the order of events matters as much as the final offset.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dispatch/MainQueue.h"
#include "ui/views/CollectionView.h"
#include "ui/views/Constraints.h"
#include "ui/views/Label.h"
#include "ui/views/ScrollView.h"
#include "ui/views/TableView.h"

namespace ui {
namespace {

// Records how often it was recycled and which text it was last given, so a test can tell a stale
// cell from one filled in again.
class CountingCell : public TableViewCell {
public:
    using TableViewCell::TableViewCell;
    int reuses = 0;
    std::string shown;
    void prepareForReuse() override {
        // The base class does its own clean-up, so an override has to pass the call on.
        TableViewCell::prepareForReuse();
        ++reuses;
    }
};

class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::size_t count = 100;
    // Every row the table asked for, in order and with repeats. Its size shows that rows outside
    // the visible area were not requested.
    std::vector<IndexPath> asked;
    std::vector<IndexPath> selected;
    std::size_t numberOfRows(TableView&, std::size_t) override { return count; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& ip) override {
        asked.push_back(ip);
        // The cast is unchecked: it holds because makeTable registers CountingCell under "row". An
        // identifier that was never registered gives null, and the next line would then fail.
        auto cell = std::static_pointer_cast<CountingCell>(table.dequeueReusableCell("row"));
        cell->shown = "row " + std::to_string(ip.row);
        cell->textLabel()->setText(cell->shown);
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& ip) override { selected.push_back(ip); }
};

std::shared_ptr<TableView> makeTable(const std::shared_ptr<Rows>& rows) {
    auto table = TableView::create({0, 0, 320, 440});
    table->registerClass<CountingCell>("row");
    table->setDataSource(rows);
    table->setDelegate(rows);
    // Loading comes last because it calls straight back into the data source for sizes and cells,
    // which needs the class and both objects in place.
    table->reloadData();
    return table;
}

TEST(TableView, LaysOutOnlyVisibleRowsAndReusesCellsWhileScrolling) {
    auto rows = std::make_shared<Rows>();
    auto table = makeTable(rows);
    EXPECT_EQ(table->contentSize(), Size(320, 4400));
    EXPECT_EQ(table->visibleCells().size(), 10u);  // 440 / 44
    EXPECT_EQ(rows->asked.size(), 10u);
    EXPECT_EQ(table->cellForRowAt({0, 9})->frame(), Rect(0, 396, 320, 44));

    auto firstCell = table->cellForRowAt({0, 0});
    // The visible part is now 44 to 484, that is rows 1 to 10.
    table->setContentOffset({0, 44});  // row 0 leaves, row 10 comes in
    EXPECT_EQ(table->cellForRowAt({0, 0}), nullptr);
    EXPECT_EQ(table->cellForRowAt({0, 10}), firstCell) << "the cell that left is the one handed out again";
    EXPECT_EQ(std::static_pointer_cast<CountingCell>(firstCell)->reuses, 1);
    EXPECT_EQ(std::static_pointer_cast<CountingCell>(firstCell)->shown, "row 10");

    // Steps of 17 do not line up with the 44-point rows, so there are often parts of rows at both
    // ends and 11 rows showing instead of 10. The last step is 3944, which shows rows 89 to 99.
    for (double y = 0; y <= 4400 - 440; y += 17) table->setContentOffset({0, y});
    EXPECT_LE(table->createdCellCount(), 12u) << "cells ever made stay near the visible count";
    EXPECT_EQ(table->indexPathsForVisibleRows().back(), IndexPath::forRow(99));
    // No cell may stand for two rows at once, so the set of pointers must be as large as the list.
    std::set<TableViewCell*> distinct;
    for (auto& c : table->visibleCells()) distinct.insert(c.get());
    EXPECT_EQ(distinct.size(), table->visibleCells().size());
    for (auto& c : table->visibleCells()) {
        EXPECT_EQ(c->superview(), table);
        // Dropping the four characters of "row " leaves the number the cell was filled with. It
        // must match the row the table now places the cell at, or a recycled cell still shows old
        // content.
        EXPECT_EQ(table->indexPathForCell(*c)->row,
                  static_cast<std::size_t>(std::stoi(std::static_pointer_cast<CountingCell>(c)->shown.substr(4))));
    }
}

TEST(TableView, ReloadDataReturnsCellsToThePool) {
    auto rows = std::make_shared<Rows>();
    auto table = makeTable(rows);
    auto before = table->visibleCells();
    rows->count = 3;
    table->reloadData();
    EXPECT_EQ(table->visibleCells().size(), 3u);
    // Still the first ten cells: the reload takes its three from the pool instead of making new
    // ones.
    EXPECT_EQ(table->createdCellCount(), 10u);
    for (auto& c : table->visibleCells()) {
        EXPECT_NE(std::find(before.begin(), before.end(), c), before.end());
    }
    EXPECT_EQ(table->contentSize().height, 132);
    EXPECT_EQ(table->dequeueReusableCell("unknown"), nullptr);
}

TEST(TableView, TapRowScrollsSelectsAndTellsTheDelegate) {
    auto rows = std::make_shared<Rows>();
    auto table = makeTable(rows);
    // Row 50 is far outside the visible area, so the tap first scrolls it to the top, at 50 * 44 =
    // 2200. A cell exists for it only after that.
    EXPECT_TRUE(table->tapRow({0, 50}));
    EXPECT_EQ(rows->selected, (std::vector<IndexPath>{{0, 50}}));
    ASSERT_NE(table->cellForRowAt({0, 50}), nullptr);
    EXPECT_TRUE(table->cellForRowAt({0, 50})->isSelected());
    EXPECT_EQ(table->contentOffset().y, 50 * 44);
    // Rows run from 0 to 99 and there is one section, so both of these name nothing. A refused tap
    // must not reach the delegate, which the count at the end confirms.
    EXPECT_FALSE(table->tapRow({0, 100}));
    EXPECT_FALSE(table->tapRow({1, 0}));
    table->setHidden(true);
    EXPECT_FALSE(table->tapRow({0, 51}));
    EXPECT_EQ(rows->selected.size(), 1u);
}

class MessageCell : public TableViewCell {
public:
    std::shared_ptr<Label> message = Label::create();
    explicit MessageCell(TableViewCellStyle style, std::string id) : TableViewCell(style, std::move(id)) {
        // Zero means no limit on the number of lines, so long text wraps instead of being cut.
        message->setNumberOfLines(0);
        message->setFont(Font::system(14));
        contentView()->addSubview(message);
        setSelectionStyle(TableViewCellSelectionStyle::None);
    }
    void layoutSubviews() override {
        // The base class goes first because the content view's bounds are read right after it.
        // With the old bounds the label would wrap at the wrong width.
        TableViewCell::layoutSubviews();
        Rect b = contentView()->bounds();
        // The height of 1e9 stands for no limit, so the label gets whatever its wrapped text
        // needs. In a table 200 points wide whose content view spans the full width, the text
        // wraps at 180.
        message->setFrame({10, 5, b.width() - 20, message->sizeThatFits({b.width() - 20, 1e9}).height});
    }
};

class Messages : public TableViewDataSource {
public:
    std::vector<std::string> texts;
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& ip) override {
        auto cell = std::static_pointer_cast<MessageCell>(table.dequeueReusableCell("message"));
        cell->message->setText(texts[ip.row]);
        return cell;
    }
    std::size_t numberOfRows(TableView&, std::size_t) override { return texts.size(); }
};

TEST(TableView, AutomaticHeightsComeFromMeasuredLabels) {
    auto data = std::make_shared<Messages>();
    data->texts = {"你好", "这是一条很长的消息，它会在这个窄窄的表格里折成好几行，每一行都由真实的字体量出来", "再见"};
    auto table = TableView::create({0, 0, 200, 600});
    table->registerClass<MessageCell>("message");
    table->setRowHeight(TableView::automaticDimension);
    // An estimate that matches none of the real heights on purpose would go unnoticed if it stayed
    // in use, so the sums below use measured heights alone.
    table->setEstimatedRowHeight(21.5);
    table->setSeparatorStyle(TableViewSeparatorStyle::None);
    table->setDataSource(data);
    table->reloadData();

    double one = table->rectForRow({0, 0}).height();
    double many = table->rectForRow({0, 1}).height();
    EXPECT_GT(one, 14);
    EXPECT_LT(one, 40);
    EXPECT_GT(many, 2.5 * one) << "a three-line row is taller than a one-line row";
    EXPECT_EQ(table->rectForRow({0, 2}).height(), one);
    // Row 1 starts where row 0 really ends, with no gap and no trace of the estimate.
    EXPECT_EQ(table->rectForRow({0, 1}).minY(), one);
    EXPECT_EQ(table->contentSize().height, 2 * one + many);
    EXPECT_FALSE(table->cellForRowAt({0, 0})->separatorShown());
}

TEST(TableView, HeadersAndTableHeaderViewShiftTheRows) {
    class Sections : public Rows {
    public:
        std::size_t numberOfSections(TableView&) override { return 2; }
        std::size_t numberOfRows(TableView&, std::size_t section) override { return section == 0 ? 2 : 3; }
        std::shared_ptr<View> viewForHeader(TableView&, std::size_t) override { return View::create({0, 0, 1, 30}); }
        // The two heights differ by one point, so a row measured with the wrong section's height
        // shifts the sums below.
        double heightForRow(TableView&, const IndexPath& ip) override { return ip.section == 0 ? 44 : 45; }
    };
    auto rows = std::make_shared<Sections>();
    auto table = TableView::create({0, 0, 320, 1000}, TableViewStyle::Grouped);
    table->registerClass<CountingCell>("row");
    table->setTableHeaderView(View::create({0, 0, 10, 100}));
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->reloadData();
    // The header view keeps its height of 100 but is stretched from 10 to the table's width.
    EXPECT_EQ(table->tableHeaderView()->frame(), Rect(0, 0, 320, 100));
    // Row 0 comes after the table header and the first section header, 100 + 30 = 130. Two rows of
    // 44 end at 218, and the second section header brings the next section to 248.
    EXPECT_EQ(table->rectForRow({0, 0}), Rect(0, 130, 320, 44));
    EXPECT_EQ(table->rectForRow({1, 0}), Rect(0, 248, 320, 45));
    EXPECT_EQ(table->contentSize().height, 100 + 30 + 88 + 30 + 135);
}

class ScrollLog : public ScrollViewDelegate {
public:
    std::vector<std::string> events;
    void scrollViewDidScroll(ScrollView& s) override {
        // The offset is cut to a whole number, so the expected events can be written as plain
        // text.
        events.push_back("scroll " + std::to_string(static_cast<int>(s.contentOffset().x)));
    }
    void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("drag"); }
    void scrollViewDidEndDragging(ScrollView&, bool) override { events.push_back("release"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { events.push_back("stopped"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { events.push_back("animation end"); }
};

TEST(ScrollView, PagingSettlesOnPagesAndTellsTheDelegate) {
    auto scroll = ScrollView::create({0, 0, 375, 667});
    auto log = std::make_shared<ScrollLog>();
    scroll->setDelegate(log);
    scroll->setContentSize({375 * 4, 667});
    scroll->setPagingEnabled(true);

    struct Case {
        Point target;
        double settled;
        int page;
    };
    // Pages are 375 wide and the content holds four, so offsets stop at 1125. The target goes to
    // the nearest page: 600 is 1.6 pages and gives page 2, while 187 lies just under half a page
    // and gives 0.
    const Case cases[] = {
        {{400, 0}, 375, 1}, {{600, 0}, 750, 2}, {{5000, 0}, 1125, 3}, {{-300, 0}, 0, 0}, {{187, 0}, 0, 0}};
    for (const auto& c : cases) {
        log->events.clear();
        EXPECT_TRUE(scroll->scrollTo(c.target));
        EXPECT_EQ(scroll->contentOffset(), Point(c.settled, 0));
        EXPECT_EQ(scroll->currentPage(), c.page);
        // The scroll event carries the settled offset, not the target. It is expected even in the
        // last case, where the view already stands at 0.
        EXPECT_EQ(log->events,
                  (std::vector<std::string>{"drag", "scroll " + std::to_string(int(c.settled)), "release", "stopped"}));
    }
    EXPECT_TRUE(scroll->scrollToPage(2));
    EXPECT_EQ(scroll->contentOffset().x, 750);

    log->events.clear();
    scroll->setContentOffset({0, 0}, false);  // code moves it: only did-scroll
    EXPECT_EQ(log->events, (std::vector<std::string>{"scroll 0"}));
    // The offset is reported at once, but the end of the animation is posted to the main queue, so
    // it appears only after the queue is drained.
    scroll->setContentOffset({375, 0}, true);
    EXPECT_EQ(log->events.back(), "scroll 375");
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(log->events.back(), "animation end");

    scroll->setScrollEnabled(false);
    EXPECT_FALSE(scroll->scrollToPage(0));
}

TEST(ScrollView, ADragReportsWhereTheFingerGotBeforeSettling) {
    auto scroll = ScrollView::create({0, 0, 100, 200});
    auto log = std::make_shared<ScrollLog>();
    scroll->setDelegate(log);
    scroll->setContentSize({301, 200});  // one point past the third page
    scroll->setPagingEnabled(true);

    struct Case {
        double start;
        double target;
        std::vector<std::string> events;
    };
    // The content is 301 wide and the view 100, so the finger can get no further than 201. A
    // second scroll event appears only if settling still moves the view: 70 goes on to 100, but a
    // drag that stops at 0 or 200 is already on a page.
    const Case cases[] = {
        // Past the last page the finger stops at the content's edge, then the view pages back.
        {200, 260, {"drag", "scroll 201", "release", "scroll 200", "stopped"}},
        {0, 70, {"drag", "scroll 70", "release", "scroll 100", "stopped"}},
        {100, -50, {"drag", "scroll 0", "release", "stopped"}},
        {100, 200, {"drag", "scroll 200", "release", "stopped"}},
    };
    for (const auto& c : cases) {
        // Moving to the start logs a scroll of its own, so the log is cleared after it.
        scroll->setContentOffset({c.start, 0});
        log->events.clear();
        EXPECT_TRUE(scroll->dragTo({c.target, 0}));
        EXPECT_EQ(log->events, c.events) << c.start << " -> " << c.target;
    }
    scroll->setScrollEnabled(false);
    EXPECT_FALSE(scroll->dragTo({0, 0}));
}

class Cards : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    std::size_t count = 40;
    std::vector<IndexPath> selected;
    std::optional<Size> wide;  // size of item 0 when set
    std::size_t numberOfItems(CollectionView&, std::size_t) override { return count; }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& cv, const IndexPath&) override {
        return cv.dequeueReusableCell("card");
    }
    Size sizeForItem(CollectionView& cv, const IndexPath& ip) override {
        if (wide && ip.row == 0) return *wide;
        // Leaves the other items to the default, which the layout tests expect to be the layout's
        // itemSize.
        return CollectionViewDelegate::sizeForItem(cv, ip);
    }
    void didSelectItem(CollectionView&, const IndexPath& ip) override { selected.push_back(ip); }
};

TEST(CollectionView, FlowLayoutTable) {
    struct Case {
        const char* name;
        ScrollDirection direction;
        std::optional<Size> firstSize;
        std::size_t count;
        std::vector<Rect> expected;  // of the first items
        Size contentSize;
    };
    // A 320 x 200 view, items 90 x 50, spacing at least 10, insets 10 all round.
    const Case cases[] = {
        {"vertical: three a line, spread to the edges",
         ScrollDirection::Vertical,
         std::nullopt,
         7,
         {{10, 10, 90, 50},
          {115, 10, 90, 50},
          {220, 10, 90, 50},
          {10, 70, 90, 50},
          {115, 70, 90, 50},
          {220, 70, 90, 50},
          {115, 130, 90, 50}},
         {320, 10 + 50 + 10 + 50 + 10 + 50 + 10}},
        {"vertical: a lone last item is centred",
         ScrollDirection::Vertical,
         std::nullopt,
         4,
         {{10, 10, 90, 50}, {115, 10, 90, 50}, {220, 10, 90, 50}, {115, 70, 90, 50}},
         {320, 130}},
        {"vertical: a wide first item fills its own line",
         ScrollDirection::Vertical,
         Size{300, 80},
         3,
         {{10, 10, 300, 80}, {10, 100, 90, 50}, {220, 100, 90, 50}},
         {320, 160}},
        {"horizontal: columns of three",
         ScrollDirection::Horizontal,
         std::nullopt,
         5,
         {{10, 10, 90, 50}, {10, 75, 90, 50}, {10, 140, 90, 50}, {110, 10, 90, 50}, {110, 140, 90, 50}},
         {210, 200}},
    };
    for (const auto& c : cases) {
        auto cards = std::make_shared<Cards>();
        cards->count = c.count;
        // Empty for most cases, which leaves every item at 90 x 50.
        cards->wide = c.firstSize;
        CollectionViewFlowLayout layout;
        layout.itemSize = {90, 50};
        layout.sectionInset = {10, 10, 10, 10};
        layout.scrollDirection = c.direction;
        auto cv = CollectionView::create({0, 0, 320, 200}, layout);
        cv->registerClass<CollectionViewCell>("card");
        cv->setDataSource(cards);
        cv->setDelegate(cards);
        cv->reloadData();
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(cv->frameForItem({0, i}), c.expected[i]) << c.name << " item " << i;
        }
        EXPECT_EQ(cv->contentSize(), c.contentSize) << c.name;
    }
}

TEST(CollectionView, ReusesCellsAndTapsItems) {
    auto cards = std::make_shared<Cards>();
    CollectionViewFlowLayout layout;
    layout.itemSize = {150, 100};
    // Without spacing, two items of 150 fill a line exactly, so three lines of 100 fill the view
    // and 40 items make 20 lines, 2000 points high.
    layout.minimumLineSpacing = 0;
    layout.minimumInteritemSpacing = 0;
    auto cv = CollectionView::create({0, 0, 300, 300}, layout);
    cv->registerClass<CollectionViewCell>("card");
    cv->setDataSource(cards);
    cv->setDelegate(cards);
    cv->layoutIfNeeded();  // the first layout loads the data
    EXPECT_EQ(cv->visibleCells().size(), 6u);
    EXPECT_EQ(cv->contentSize().height, 2000);
    auto first = cv->cellForItemAt({0, 0});
    // Items 0 and 1 leave and 6 and 7 come in. Either of the new ones may get the first cell, so
    // the check below accepts both.
    cv->setContentOffset({0, 100});
    EXPECT_EQ(cv->cellForItemAt({0, 0}), nullptr);
    EXPECT_NE(cv->indexPathForCell(*first), std::optional<IndexPath>(IndexPath{0, 0}));
    auto reused = cv->cellForItemAt({0, 6});
    auto other = cv->cellForItemAt({0, 7});
    EXPECT_TRUE(reused == first || other == first) << "a cell that left is handed out again";
    for (double y = 0; y <= 1700; y += 33) cv->setContentOffset({0, y});
    // Between lines, parts of four lines show at once, which needs 4 * 2 = 8 cells.
    EXPECT_LE(cv->createdCellCount(), 8u);

    // The loop left the view near the end, so item 3 has to be scrolled back in before it can be
    // selected and have a cell.
    EXPECT_TRUE(cv->tapItem({0, 3}));
    EXPECT_EQ(cards->selected, (std::vector<IndexPath>{{0, 3}}));
    EXPECT_TRUE(cv->cellForItemAt({0, 3})->isSelected());
    EXPECT_FALSE(cv->tapItem({0, 40}));
}

}  // namespace
}  // namespace ui
