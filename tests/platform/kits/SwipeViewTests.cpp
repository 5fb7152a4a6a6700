/*
 * Drives a row of equally wide items through one object that is both data source and delegate, and
 * reads the result from label texts and an event list. The view has ordinary items filled by
 * updateView and the current one by updateCurrentView, so the star in a text shows which item it
 * treats as current. Events also arrive during setup, so tests that compare them clear the list
 * after show.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kits/SwipeView.h"
#include "support/UiTest.h"
#include "ui/views/Label.h"
#include "ui/controllers/Probe.h"

using kits::SwipeView;

namespace {

// Labels "0", "1", ... 80 points wide; the current one says so in its text.
struct Strip : kits::SwipeViewDataSource, kits::SwipeViewDelegate {
    std::size_t count = 0;
    std::vector<std::string> events;

    std::size_t numberOfItems(SwipeView&) override { return count; }
    ui::Size itemSize(SwipeView&) override { return {80, 40}; }
    std::shared_ptr<ui::View> viewForItem(SwipeView&, std::size_t) override {
        return ui::Label::create({{0, 0}, {80, 40}});
    }
    void updateView(SwipeView&, ui::View& view, const ui::IndexPath& path) override {
        // The cast relies on viewForItem creating nothing but labels; another view type there
        // would break both update methods and texts.
        static_cast<ui::Label&>(view).setText(std::to_string(path.row));
    }
    void updateCurrentView(SwipeView&, ui::View& view, const ui::IndexPath& path) override {
        static_cast<ui::Label&>(view).setText(std::to_string(path.row) + "*");
    }
    void didSelectItem(SwipeView&, const ui::IndexPath& path) override {
        events.push_back("select " + std::to_string(path.row));
    }
    void currentItemDidChange(SwipeView&, std::size_t index) override {
        events.push_back("current " + std::to_string(index));
    }
    void didEndScrolling(SwipeView&) override { events.push_back("end"); }
};

struct SwipeViewTest : testsupport::UiTest {
    // Sets the count before the data source is attached and lays the window out before returning,
    // so item views can be read at once. A second call replaces the window but keeps the same
    // strip with its old events.
    std::shared_ptr<SwipeView> show(std::size_t count) {
        strip->count = count;
        auto swipe = SwipeView::create({{0, 0}, {320, 40}});
        swipe->setDataSource(strip);
        swipe->setDelegate(strip);
        window = ui::Window::create({{0, 0}, {320, 480}});
        window->addSubview(swipe);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        return swipe;
    }
    // Joins the labels with spaces, so three items with the second one current read "0 1* 2".
    std::string texts(SwipeView& swipe) {
        std::string all;
        for (std::size_t i = 0; i < swipe.numberOfItems(); ++i) {
            all += (i ? " " : "") + static_cast<ui::Label&>(*swipe.itemView(i)).text();
        }
        return all;
    }
    std::shared_ptr<Strip> strip = std::make_shared<Strip>();
    std::shared_ptr<ui::Window> window;
};

}  // namespace

TEST_F(SwipeViewTest, LaysItsItemsInARowWithTheFirstCurrent) {
    auto swipe = show(6);
    ASSERT_EQ(swipe->numberOfItems(), 6u);
    EXPECT_EQ(texts(*swipe), "0* 1 2 3 4 5");
    // Item 5 starts at 5 * 80 = 400, and six items make the content 6 * 80 = 480 wide.
    EXPECT_EQ(swipe->itemFrame(5), ui::Rect({400, 0}, {80, 40}));
    EXPECT_EQ(swipe->scrollView()->contentSize(), ui::Size(480, 40));
    EXPECT_EQ(swipe->currentIndex(), 0u);
}

TEST_F(SwipeViewTest, ATapSelectsAndMakesTheItemCurrent) {
    struct Case {
        bool tapMakesCurrent;
        const char* texts;
        std::vector<std::string> events;
    };
    // When a tap makes the item current, that change is reported before the selection. When it
    // does not, only the selection is reported and the star stays on item 0.
    for (const Case& c : {Case{true, "0 1 2*", {"current 2", "select 2"}}, Case{false, "0* 1 2", {"select 2"}}}) {
        auto swipe = show(3);
        swipe->setTapMakesCurrent(c.tapMakesCurrent);
        strip->events.clear();
        // A person's finger on the label.
        ASSERT_TRUE(ui::Probe(window).tap(swipe->itemView(2)));
        EXPECT_EQ(texts(*swipe), c.texts);
        EXPECT_EQ(strip->events, c.events);
    }
}

TEST_F(SwipeViewTest, ASwipeMakesTheItemAtTheLeftEdgeCurrentAndSelectsNothing) {
    auto swipe = show(9);
    strip->events.clear();
    ASSERT_TRUE(swipe->swipeTo(250));  // the nearest item edge is the fourth item's, at 240
    EXPECT_EQ(swipe->currentIndex(), 3u);
    EXPECT_EQ(texts(*swipe), "0 1 2 3* 4 5 6 7 8");
    // The items passed on the way are not reported, only the one where the strip comes to rest,
    // followed by the end of scrolling.
    EXPECT_EQ(strip->events, (std::vector<std::string>{"current 3", "end"}));

    // Past the end the strip settles on its last full screen.
    ASSERT_TRUE(swipe->swipeTo(5000));
    // Nine items are 720 wide and 320 are visible, so the offset stops at 400. That is the edge of
    // item 5 (400 / 80), so items 6 to 8 cannot become current by swiping.
    EXPECT_EQ(swipe->scrollView()->contentOffset().x, 720 - 320);
    EXPECT_EQ(swipe->currentIndex(), 5u);
}

TEST_F(SwipeViewTest, NoItemsMeansNoCurrentItemAndNothingToTap) {
    auto swipe = show(0);
    EXPECT_EQ(swipe->numberOfItems(), 0u);
    // The index is optional: with no items it is empty rather than 0, and a tap on item 0 is
    // refused.
    EXPECT_FALSE(swipe->currentIndex());
    EXPECT_FALSE(swipe->tapItem(0));
    strip->count = 2;
    swipe->reloadData();
    // Reloading from no items to two makes the first one current without a tap or swipe.
    EXPECT_EQ(texts(*swipe), "0* 1");
}
