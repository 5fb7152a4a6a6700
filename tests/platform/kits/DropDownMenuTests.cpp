/*
 * Shows a drop-down menu over a plain host view and follows it from showing, through taps on
 * entries or on the mask, to hiding. Being shown goes together with being in the host, so the
 * tests read isShown as well as the frames and table cells. Most tests switch animation off to
 * make showing and hiding immediate, and one leaves it on to check the delay.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kits/DropDownMenu.h"
#include "support/UiTest.h"
#include "ui/controllers/Animation.h"
#include "ui/graphics/Image.h"
#include "ui/views/Label.h"
#include "ui/controllers/Probe.h"
#include "ui/views/TableView.h"
#include "ui/views/TableViewCell.h"

using kits::DropDownMenu;

namespace {

struct DropDownMenuTest : testsupport::UiTest {
    void SetUp() override {
        UiTest::SetUp();
        // The size matters: the expected list frame below takes its width of 320 from here.
        host = ui::View::create({{0, 0}, {320, 400}});
    }
    std::shared_ptr<ui::View> host;
    std::vector<std::size_t> chosen;
};

}  // namespace

TEST_F(DropDownMenuTest, ShowsItsEntriesOverTheHostAndHidesByLeavingIt) {
    auto menu = DropDownMenu::withTitles({"首页", "关于", "联系"});
    menu->setAnimated(false);
    menu->setRowHeight(45);
    menu->setMaskColor(ui::Color::black());
    menu->setMaskAlpha(0.3);
    EXPECT_FALSE(menu->isShown());

    menu->showFromView(host);
    ASSERT_EQ(menu->superview(), host);
    EXPECT_EQ(menu->frame(), host->bounds());
    // Three rows of 45 make a list 135 high across the full width of the host.
    EXPECT_EQ(menu->listFrame(), ui::Rect({0, 0}, {320, 135}));
    menu->layoutIfNeeded();
    // The menu is laid out before its table, so that the table has its frame when it creates the
    // cells.
    menu->tableView()->layoutIfNeeded();
    ASSERT_EQ(menu->tableView()->numberOfRows(0), 3u);
    auto second = menu->tableView()->cellForRowAt({0, 1});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->textLabel()->text(), "关于");
    EXPECT_EQ(second->frame().height(), 45);
    // The mask is the first subview, hence behind the list, and combines the mask colour with the
    // separate alpha.
    EXPECT_EQ(menu->subviews().front()->backgroundColor(), ui::Color(0, 0, 0, 0.3));

    // A tap on the dimmed part hides it.
    EXPECT_TRUE(menu->tapMask());
    EXPECT_FALSE(menu->isShown());
    // A hidden menu refuses the tap, so the result tells whether the tap had any effect.
    EXPECT_FALSE(menu->tapMask());
}

TEST_F(DropDownMenuTest, AChosenEntryIsReportedByItsRow) {
    struct Case {
        bool hidesOnSelection;
        bool stillShown;
    };
    for (Case c : {Case{true, false}, Case{false, true}}) {
        auto menu = DropDownMenu::withTitles({"a", "b", "c"});
        menu->setAnimated(false);
        menu->setHidesOnSelection(c.hidesOnSelection);
        // The fixture's vector is shared by both cases, so the first choice must not remain for
        // the second.
        chosen.clear();
        menu->setSelectionHandler([this](const ui::IndexPath& path) { chosen.push_back(path.row); });
        EXPECT_FALSE(menu->tapEntry(2)) << "a hidden menu takes no taps";
        menu->showFromView(host);
        // Rows count from 0, so 3 is one past the last of three entries.
        EXPECT_FALSE(menu->tapEntry(3));
        ASSERT_TRUE(menu->tapEntry(2));
        EXPECT_EQ(chosen, std::vector<std::size_t>{2});
        EXPECT_EQ(menu->chosenRow(), 2u);
        EXPECT_EQ(menu->isShown(), c.stillShown);
    }
}

TEST_F(DropDownMenuTest, EntriesWithImagesDrawTheImageBesideTheTitleAndACheckmarkWhenAsked) {
    auto image = ui::Image::fromColor(ui::Color::black(), {16, 16});
    auto menu = DropDownMenu::withTitlesAndImages({{"a", image}, {"b", image}});
    menu->setAnimated(false);
    menu->setShowsCheckmark(true);
    menu->showFromView(host);
    menu->layoutIfNeeded();
    ASSERT_TRUE(menu->tapEntry(1));
    // The menu is shown again because the tap hid it by default. The earlier choice must survive
    // this and mark its row.
    menu->showFromView(host);
    menu->layoutIfNeeded();
    auto first = menu->tableView()->cellForRowAt({0, 0});
    auto second = menu->tableView()->cellForRowAt({0, 1});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->imageView()->image(), image);
    EXPECT_EQ(first->textLabel()->text(), "a");
    // The checkmark is put in front of the title text, so a marked row's label no longer equals
    // its plain title.
    EXPECT_EQ(second->textLabel()->text(), "\u2713 b");
}

TEST_F(DropDownMenuTest, AnAnimatedMenuFadesOutBeforeItLeavesTheHost) {
    auto menu = DropDownMenu::withTitles({"a"});
    menu->showFromView(host);
    EXPECT_TRUE(menu->isShown());
    menu->hide();
    // hide only starts the fade; the menu counts as shown until the clock has passed the
    // animation's end.
    EXPECT_TRUE(menu->isShown());
    clock->advanceSeconds(1);
    settle();
    EXPECT_FALSE(menu->isShown());
}

TEST_F(DropDownMenuTest, WithoutEntriesTheMenuStillShowsAndHides) {
    auto menu = DropDownMenu::withTitles({});
    menu->setAnimated(false);
    menu->showFromView(host);
    EXPECT_TRUE(menu->isShown());
    // No rows means a list of zero height, yet the menu is still attached to the host.
    EXPECT_EQ(menu->listFrame().height(), 0);
    EXPECT_FALSE(menu->tapEntry(0));
    menu->hide();
    EXPECT_FALSE(menu->isShown());
}
