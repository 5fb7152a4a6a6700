/*
 * Checks the popover menu's four rows: their layout and look, the delegate call behind each, the
 * fallback when a picture is missing, and the drawn result. Most checks ask the table's cells
 * directly after a layout pass. The last test renders a window to PNG and reads the pixels back,
 * which also covers what the cells alone can't show, such as the menu's colour coming through
 * clear rows.
 */
#include <gtest/gtest.h>

#include "QVSite/Chrome/AppFont.h"
#include "QVSite/Chrome/PopoverTableView.h"
#include "support/ScratchBundle.h"
#include "support/UiTest.h"
#include "ui/graphics/Image.h"
#include "ui/views/ImageView.h"
#include "ui/views/Label.h"
#include "ui/controllers/Snapshot.h"
#include "ui/controllers/Window.h"

using namespace QVSite;

namespace {

// Writes all four actions into one list, so a test sees their order as well as any extra call.
class Actions : public PopoverDelegate {
public:
    void popoverHome() override { calls.push_back("home"); }
    void popoverRefresh() override { calls.push_back("refresh"); }
    void popoverShare() override { calls.push_back("share"); }
    void popoverSetting() override { calls.push_back("setting"); }
    std::vector<std::string> calls;
};

// The menu is 140 wide and 176 high, exactly four rows of 44. It has no delegate until a test sets
// one.
struct PopoverMenuTest : testsupport::UiTest {
    std::shared_ptr<PopoverTableView> menu = PopoverTableView::create({0, 0, 140, 176}, ui::TableViewStyle::Plain);
};

}  // namespace

TEST_F(PopoverMenuTest, FourRowsFillTheMenuWithWhiteTitlesTheirPicturesAndNoHighlight) {
    menu->layoutIfNeeded();
    EXPECT_FALSE(menu->bounces());
    EXPECT_EQ(menu->separatorStyle(), ui::TableViewSeparatorStyle::SingleLineEtched);
    EXPECT_EQ(menu->backgroundColor(), ui::Color(0, 0, 0, 0));
    // Stops here on any other count, because the loop below reads four titles by index.
    ASSERT_EQ(menu->numberOfRows(0), 4u);
    const char* titles[] = {"回到首页", "刷新页面", "分享页面", "应用设置"};
    for (std::size_t row = 0; row < 4; ++row) {
        const auto path = ui::IndexPath::forRow(row);
        // Row 3 starts at 132 and ends at 176, the menu's lower edge, so the rows fill it with
        // nothing left to scroll.
        EXPECT_EQ(menu->rectForRow(path), (ui::Rect{0, 44.0 * row, 140, 44}));
        auto cell = menu->cellForRowAt(path);
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->textLabel()->text(), titles[row]);
        EXPECT_EQ(cell->textLabel()->textColor(), ui::Color(1, 1, 1, 1));
        EXPECT_EQ(cell->textLabel()->font(), appFont(16));
        EXPECT_TRUE(cell->imageView()->image()) << PopoverTableView::imageNames()[row];
        EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
        // Has to be fully clear, or the row would cover the colour given to the menu behind it.
        EXPECT_EQ(cell->backgroundColor(), ui::Color(0, 0, 0, 0));
    }
}

TEST_F(PopoverMenuTest, EachRowCallsExactlyItsActionAndWithoutADelegateNothingHappens) {
    menu->layoutIfNeeded();
    EXPECT_TRUE(menu->tapRow(ui::IndexPath::forRow(1)));  // no delegate: nothing to call

    auto actions = std::make_shared<Actions>();
    menu->popoverDelegate = actions;
    // Tapped out of row order, so that calls made in a fixed sequence instead of by row would
    // fail. Rows 2, 0, 3, 1 must give share, home, setting, refresh.
    for (std::size_t row : {2u, 0u, 3u, 1u}) ASSERT_TRUE(menu->tapRow(ui::IndexPath::forRow(row)));
    EXPECT_EQ(actions->calls, (std::vector<std::string>{"share", "home", "setting", "refresh"}));
}

TEST_F(PopoverMenuTest, ARowWithoutItsPictureKeepsItsTitle) {
    testsupport::ScratchBundle bare{{}};  // a bundle without pictures
    // A second menu is needed, because the fixture's own was created while the usual bundle with
    // its pictures was in place.
    auto plain = PopoverTableView::create({0, 0, 140, 176}, ui::TableViewStyle::Plain);
    plain->layoutIfNeeded();
    auto cell = plain->cellForRowAt(ui::IndexPath::forRow(0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->imageView()->image(), nullptr);
    EXPECT_EQ(cell->textLabel()->text(), "回到首页");
}

TEST_F(PopoverMenuTest, SnapshotShowsEachRowsWhitePictureBesideItsTitleOnTheMenusColour) {
    auto holder = std::make_shared<ui::ViewController>();
    auto window = showInWindow(holder);
    menu->setBackgroundColor(ui::Color(1, 0, 0, 1));  // as the More button colours it
    holder->view()->addSubview(menu);
    window->layoutIfNeeded();
    // Taken after the layout, since the rows need their final places before they are drawn.
    auto png = ui::snapshot(*window);
    // Leaves a file to look at by eye; the checks use the PNG held in memory.
    ui::writeSnapshot(*window, testing::TempDir() + "more-menu-rows.png");
    auto image = ui::Image::fromData(std::span<const std::uint8_t>(png));
    ASSERT_TRUE(image);
    const auto red = ui::Color(1, 0, 0, 1).rgba8();
    for (std::size_t row = 0; row < 4; ++row) {
        auto cell = menu->cellForRowAt(ui::IndexPath::forRow(row));
        ASSERT_TRUE(cell);
        auto picture = cell->imageView();
        // The picture's frame is turned into window coordinates, which are then used directly as
        // pixel positions. This relies on the snapshot having one pixel per point and starting at
        // the window's corner.
        const ui::Rect place = picture->convertRectTo(picture->bounds(), window.get());
        // An empty frame would leave the loops with nothing to count.
        ASSERT_GT(place.size.width, 0) << row;
        // Thin white lines on red: their pixels are the ones with green in them.
        int whitePixels = 0;
        for (int y = int(place.origin.y); y < int(place.origin.y + place.size.height); ++y) {
            for (int x = int(place.origin.x); x < int(place.origin.x + place.size.width); ++x) {
                // The comparison adds 1 or 0. Pure red has no green and white has full green, so a
                // blended edge pixel counts once it is more than half white.
                whitePixels += image->pixelAt(x, y).green > 0.5;
            }
        }
        // The exact number depends on the drawing of thin lines; more than ten is enough to show
        // that a picture is there.
        EXPECT_GT(whitePixels, 10) << PopoverTableView::imageNames()[row];
        const ui::Rect title = cell->textLabel()->convertRectTo(cell->textLabel()->bounds(), window.get());
        EXPECT_GE(title.origin.x, place.origin.x + place.size.width) << "the title stands right of the picture";
        // Two pixels in from the right edge and two down from the top of the label, a corner the
        // letters are expected to leave free. Both sides are compared as 8-bit values.
        EXPECT_EQ(image->pixelAt(int(title.origin.x + title.size.width) - 2, int(title.origin.y) + 2).rgba8(), red)
            << "the clear row shows the menu's colour";
    }
}
