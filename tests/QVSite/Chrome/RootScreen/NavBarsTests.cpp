/*
 * Drives the root screen's navigation styles through a real web view: the "t4" tab bar, the "t5"
 * title strip, the "t6" drop-down and the side menu of "t1" and "t3". A test stores a site
 * configuration first, because the screen builds its bar from it, then creates the screen and
 * waits for the site page. It then taps an item or calls didSelectNavItemWithIndex, and reads the
 * result from the web view's address, the label colours and currentView. Several tests store a
 * second configuration after the bar is built, to show that a bar keeps to the items it was made
 * with.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QVSite/Chrome/QVSliderMenuController.h"
#include "RootScreenTest.h"
#include "kits/DropDownMenu.h"
#include "kits/SwipeView.h"
#include "ui/controllers/Application.h"
#include "ui/controllers/Probe.h"
#include "ui/graphics/Color.h"
#include "ui/graphics/Image.h"
#include "ui/views/CollectionView.h"
#include "ui/views/CollectionViewCell.h"
#include "ui/views/Label.h"
#include "ui/views/TableView.h"
#include "ui/views/TableViewCell.h"

using namespace QVSite;
using rootscreen::RootScreenTest;
using testsupport::FakeSitePages;

namespace {

// The same value as "color-t" in the configuration that config() writes, so a label in this colour
// has taken the site's theme.
const ui::Color theme = ui::Color::fromHexString("#1dadea");
// Colour of a tab that is not current.
const ui::Color grey = ui::Color::fromHexString("999999");
// Colour of a strip title that is not current; the strip uses a darker grey than the tabs.
const ui::Color darkGrey = ui::Color::fromHexString("#5e5b5b");

// Looks at direct subviews of the content view and keeps their order. The layout test relies on
// that order: the title comes first and the icon, when there is one, second.
std::vector<std::shared_ptr<ui::Label>> labelsOf(const ui::CollectionViewCell& cell) {
    std::vector<std::shared_ptr<ui::Label>> labels;
    for (const auto& view : cell.contentView()->subviews()) {
        if (auto label = std::dynamic_pointer_cast<ui::Label>(view)) labels.push_back(label);
    }
    return labels;
}

class NavBarsTest : public RootScreenTest {
protected:
    // Stores the configuration before showRoot creates the screen, since the bar is built from
    // what is stored at that moment. The page check is an EXPECT because an ASSERT cannot be used
    // in a function that returns a value.
    std::shared_ptr<QVNavViewController> showLoaded(const nlohmann::json& data) {
        useSiteConfig(data);
        auto root = showRoot();
        EXPECT_TRUE(waitForPage(*root, FakeSitePages::siteUrl()));
        settle();
        return root;
    }
    // Gives the first collection view found under the root view, or null when there is none, so
    // callers assert on the result before using it.
    static std::shared_ptr<ui::CollectionView> tabsOf(QVNavViewController& root) {
        auto all = ui::Probe(root.view()).findAll<ui::CollectionView>();
        return all.empty() ? nullptr : all.front();
    }
    static std::shared_ptr<kits::SwipeView> stripOf(QVNavViewController& root) {
        auto all = ui::Probe(root.view()).findAll<kits::SwipeView>();
        return all.empty() ? nullptr : all.front();
    }
    // Whether the page stays on the site URL while the main queue runs a little.
    bool staysOnSiteUrl(QVNavViewController& root) {
        // Lets work already queued run first, so that a load about to start has begun before it is
        // looked for.
        settle();
        // The result is dropped on purpose: this wait gives an unwanted load a chance to show
        // itself, and running out of time is the expected outcome. Without it the check below
        // could pass before a late load had begun.
        waitFor([&] { return root.webView()->isLoading(); }, 1);
        return waitForPage(root, FakeSitePages::siteUrl()) && root.webView()->url() == FakeSitePages::siteUrl();
    }
};

// One bar layout and its expected geometry. titleFrame is in the cell's own coordinates, and
// iconLabel says whether the cell carries a second label for the icon glyph.
struct TabsCase {
    const char* name;
    int items;
    std::string icon;
    double barHeight;
    double itemWidth;
    double contentWidth;
    ui::Rect titleFrame;
    double titleSize;
    bool iconLabel;
};

// Adds the parameter to the shared fixture, so the layout cases reuse showLoaded and tabsOf while
// the other tests stay plain TEST_F tests.
class TabBarLayoutTest : public NavBarsTest, public testing::WithParamInterface<TabsCase> {};

TEST_P(TabBarLayoutTest, SharesTheWidthAmongUpToFiveTabs) {
    const TabsCase& c = GetParam();
    auto root = showLoaded(config("t4", items(c.items, c.icon)));
    keepSnapshot(std::string("tabs-") + c.name);
    auto tabs = tabsOf(*root);
    ASSERT_TRUE(tabs);
    // The bar sits at the bottom of a 603 high area and the web view ends where it starts: with a
    // bar of 50 both numbers are 553, with one of 40 they are 563.
    EXPECT_EQ(tabs->frame(), ui::Rect(0, 603 - c.barHeight, 375, c.barHeight));
    EXPECT_EQ(root->webView()->frame().height(), 603 - c.barHeight);
    EXPECT_EQ(tabs->contentSize().width, c.contentWidth);
    ASSERT_EQ(tabs->numberOfItems(0), static_cast<std::size_t>(c.items));
    // With no items there is no cell at index 0 to ask for, so the remaining checks are left out.
    if (c.items == 0) return;
    EXPECT_EQ(tabs->frameForItem({0, 0}), ui::Rect(0, 0, c.itemWidth, c.barHeight));

    auto cell = tabs->cellForItemAt({0, 0});
    ASSERT_TRUE(cell);
    auto labels = labelsOf(*cell);
    // Must hold before labels[1] is read further down; a bar without icons has just the title
    // label.
    ASSERT_EQ(labels.size(), c.iconLabel ? 2u : 1u);
    EXPECT_EQ(labels[0]->text(), "项目1");
    EXPECT_EQ(labels[0]->frame(), c.titleFrame);
    EXPECT_EQ(labels[0]->font().pointSize(), c.titleSize);
    EXPECT_EQ(labels[0]->textColor(), grey) << "the site URL is no item's link";
    if (c.iconLabel) {
        EXPECT_EQ(labels[1]->text(), c.icon);
        // The icon is centred across the tab: (125 - 40) / 2 = 42.5 for three tabs, (75 - 40) / 2
        // = 17.5 for seven.
        EXPECT_EQ(labels[1]->frame(), ui::Rect((c.itemWidth - 40) / 2, 0, 40, 35));
        EXPECT_EQ(labels[1]->font().name(), "icomoon");
    }
}

// Up to five tabs share the 375 width, so three get 375 / 3 = 125 each. From there on a tab stays
// at 375 / 5 = 75, so seven need 7 * 75 = 525 and the row scrolls. Without icons the bar drops
// from 50 to 40 and the title grows from 11 to 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, TabBarLayoutTest,
    testing::Values(TabsCase{"ThreeWithIcons", 3, "\uf015", 50, 125, 375, ui::Rect(0, 33, 125, 10), 11, true},
                    TabsCase{"SevenScrollSideways", 7, "\uf015", 50, 75, 525, ui::Rect(0, 33, 75, 10), 11, true},
                    TabsCase{"IconsOff", 3, "", 40, 125, 375, ui::Rect(0, 5, 125, 30), 16, false},
                    TabsCase{"NoItems", 0, "\uf015", 50, 0, 0, {}, 0, false}),
    [](const testing::TestParamInfo<TabsCase>& info) { return info.param.name; });

TEST_F(NavBarsTest, ATappedTabBecomesCurrentAndLoadsItsLink) {
    auto list = items(3);
    // An item is title, link, icon, so [2][1] is the link of the third tab.
    list[2][1] = "javascript:;";
    auto root = showLoaded(config("t4", list));
    auto tabs = tabsOf(*root);
    ASSERT_TRUE(tabs);
    // The items link to "n=1" to "n=3" and the page in front is the site URL, so no tab is current
    // yet.
    EXPECT_FALSE(root->currentView);

    ASSERT_TRUE(tabs->tapItem({0, 1}));
    auto second = tabs->cellForItemAt({0, 1});
    EXPECT_EQ(root->currentView, second);
    // Both the icon and the title of the cell take the colour, hence the loop over its labels.
    for (const auto& label : labelsOf(*second)) EXPECT_EQ(label->textColor(), theme);
    ASSERT_TRUE(waitForPage(*root, FakeSitePages::pageUrl("n=2")));

    // "javascript:;" becomes current and loads nothing; the tab before turns grey.
    ASSERT_TRUE(tabs->tapItem({0, 2}));
    EXPECT_EQ(root->currentView, tabs->cellForItemAt({0, 2}));
    for (const auto& label : labelsOf(*second)) EXPECT_EQ(label->textColor(), grey);
    // Gives a load started by mistake time to begin; without it the two checks below could pass
    // too early.
    settle();
    EXPECT_FALSE(root->webView()->isLoading());
    EXPECT_EQ(root->webView()->url(), FakeSitePages::pageUrl("n=2"));
}

TEST_F(NavBarsTest, TheTabOfThePageInFrontIsCurrentWhenItsCellIsMade) {
    auto list = items(7);
    // Makes the fourth of seven tabs link to the page that showLoaded brings to the front.
    list[3][1] = FakeSitePages::siteUrl();
    auto root = showLoaded(config("t4", list));
    auto tabs = tabsOf(*root);
    ASSERT_TRUE(tabs);
    // Has the cells made again now that the site page is loaded, since the current tab is worked
    // out from the page in front while a cell is made.
    tabs->reloadData();
    tabs->layoutIfNeeded();
    // Tab 3 starts at 3 * 75 = 225, but a row of 525 in a width of 375 can scroll no further than
    // 150, so the offset stops there.
    EXPECT_EQ(tabs->indexPathForSelectedItem(), ui::IndexPath::forItem(3));
    // Scrolled as far as the row goes towards that tab.
    EXPECT_EQ(tabs->contentOffset().x, 525 - 375);
    // At offset 150 the tab's span from 225 to 300 is in view, so the table of cells has one to
    // give.
    auto cell = tabs->cellForItemAt({0, 3});
    ASSERT_TRUE(cell);
    EXPECT_EQ(root->currentView, cell);
    for (const auto& label : labelsOf(*cell)) EXPECT_EQ(label->textColor(), theme);
}

TEST_F(NavBarsTest, TheStripShowsTitlesAndOnlyATapLoads) {
    auto root = showLoaded(config("t5", items(9)));
    keepSnapshot("strip-nine");
    auto strip = stripOf(*root);
    ASSERT_TRUE(strip);
    ASSERT_EQ(strip->numberOfItems(), 9u);
    // Gives null when the item's view is not a label, which the assertion on label(0) catches
    // before the labels are used.
    auto label = [&](std::size_t i) { return std::dynamic_pointer_cast<ui::Label>(strip->itemView(i)); };
    ASSERT_TRUE(label(0));
    EXPECT_EQ(strip->itemFrame(1), ui::Rect(75, 0, 75, 40));
    EXPECT_EQ(label(0)->text(), "项目1");
    EXPECT_EQ(label(0)->font().pointSize(), 14);
    EXPECT_EQ(label(0)->textColor(), theme);
    EXPECT_EQ(label(1)->textColor(), darkGrey);
    // The strip starts with its first title current although that item's link is not the page
    // shown, unlike the tab bar, which starts with none.
    EXPECT_EQ(root->currentView, label(0));

    // A swipe moves the current title and loads nothing.
    ASSERT_TRUE(strip->swipeTo(160));
    // Titles are 75 wide, so offset 160 lies within the third one, which covers 150 to 225.
    EXPECT_EQ(root->currentView, label(2));
    EXPECT_EQ(label(2)->textColor(), theme);
    EXPECT_EQ(label(0)->textColor(), darkGrey);
    // currentView has moved by now, so this separates marking a title from loading its item.
    EXPECT_TRUE(staysOnSiteUrl(*root));

    // A person's tap on a title loads its item.
    ASSERT_TRUE(ui::Probe(window).tap(label(3)));
    // Index 3 is the item numbered 4, because items() counts from 1; hence "n=4" below.
    EXPECT_EQ(label(3)->textColor(), theme);
    EXPECT_EQ(label(2)->textColor(), darkGrey);
    ASSERT_TRUE(waitForPage(*root, FakeSitePages::pageUrl("n=4")));
}

// Runs once with icons and once with titles alone, each time on a freshly built screen.
TEST_F(NavBarsTest, TheDropDownListsTheItemsAndLoadsTheChosenOne) {
    for (bool icons : {true, false}) {
        auto list = items(3, icons ? "\uf015" : "");
        // The first entry is a placeholder link: choosing it must close the menu and leave the
        // page alone.
        list[0][1] = "javascript:;";
        auto root = showLoaded(config("t6", list));
        ASSERT_TRUE(root->dropMenu);
        auto& entries = root->dropMenu->entries();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[1].title, "项目2");
        EXPECT_EQ(entries[1].image != nullptr, icons);
        if (icons) {
            EXPECT_EQ(entries[1].image->size(), ui::Size(16, 16));
        }
        EXPECT_EQ(root->dropMenu->rowHeight(), 45);

        // The menu has to be shown before an entry can be tapped, and it is opened again below
        // because the first choice closed it.
        root->menuBtnAction();
        ASSERT_TRUE(root->dropMenu->isShown());
        keepSnapshot(icons ? "dropdown-icons" : "dropdown-titles");
        ASSERT_TRUE(root->dropMenu->tapEntry(0));
        EXPECT_FALSE(root->dropMenu->isShown());
        EXPECT_TRUE(staysOnSiteUrl(*root));

        root->menuBtnAction();
        ASSERT_TRUE(root->dropMenu->tapEntry(2));
        ASSERT_TRUE(waitForPage(*root, FakeSitePages::pageUrl("n=3")));
        // Takes this round's screen out of its window and stores a configuration without items, so
        // that the next round starts from its own list.
        window->setRootViewController(nullptr);
        useSiteConfig(config("", {}));
    }
}

TEST_F(NavBarsTest, AnItemThatLinksToTheLiveRoomsOrAnotherAppIsDecidedAsAnyLinkOfThePage) {
    auto list = items(2);
    // One link has the app's own scheme and one a telephone scheme; neither is a web page the web
    // view could show.
    list[0][1] = "quovanta://live:8080/rooms";
    list[1][1] = "tel:10086";
    auto root = showLoaded(config("t4", list));
    auto& application = ui::Application::shared();
    // "tel" is listed as openable while "quovanta" is not, so the dialler link can be handed to
    // the system and the live rooms link has to be dealt with inside the app.
    application.setOpenableSchemes({"http", "https", "tel", "sms"});
    // The application object is shared, so the test looks for growth beyond this count rather than
    // for a fixed size.
    const size_t openedBefore = application.openedURLs().size();

    // The dialler, as for a tapped "tel:" link of the page.
    root->didSelectNavItemWithIndex(1);
    // An ASSERT, because back() below needs a list that is not empty.
    ASSERT_TRUE(waitFor([&] { return application.openedURLs().size() > openedBefore; }));
    EXPECT_EQ(application.openedURLs().back(), "tel:10086");
    // The live rooms' member look-up, which without a member says why.
    root->didSelectNavItemWithIndex(0);
    EXPECT_TRUE(waitFor([&] { return showsText(window, "请在登录后使用直播"); }));
    // Neither link may replace the page in the root screen.
    EXPECT_EQ(root->webView()->url(), FakeSitePages::siteUrl());
}

TEST_F(NavBarsTest, AnIndexBeyondTheScreensItemsLoadsNothing) {
    // The bar was built from two items; a newer configuration holds five.
    auto root = showLoaded(config("t4", items(2)));
    // The screen already exists, so this changes what later reads of the configuration see but not
    // the items of its bar.
    useSiteConfig(config("t4", items(5)));
    // -1 lies below the range, and 2 is the first index past the two items shown. Both 2 and 4
    // exist in the newer list of five, so a look-up there would load "n=3" or "n=5".
    for (int64_t index : {-1, 2, 4}) root->didSelectNavItemWithIndex(index);
    EXPECT_TRUE(staysOnSiteUrl(*root));
    // An index within the bar's own items must still load, which shows that the screen had not
    // simply stopped answering.
    root->didSelectNavItemWithIndex(1);
    EXPECT_TRUE(waitForPage(*root, FakeSitePages::pageUrl("n=2")));
}

// The platform's reply reorders the items after the bar was built: a tapped tab, title or
// entry still loads the item it shows.
TEST_F(NavBarsTest, ATappedItemLoadsTheItemItShowsAfterANewerConfigurationArrived) {
    struct Case {
        std::string type;
        // Taps the bar's second item; gives the title it showed, empty when there was none to tap.
        std::function<std::string(QVNavViewController&)> tapSecond;
    };
    // The three bars differ in how an item is reached, but each function reads the title before
    // tapping and returns it. A failed tap gives an empty string, which the comparison with "项目2"
    // reports.
    const Case cases[] = {
        {"t4",
         [](QVNavViewController& root) {
             auto tabs = tabsOf(root);
             auto cell = tabs ? tabs->cellForItemAt({0, 1}) : nullptr;
             if (!cell) return std::string();
             const std::string shown = labelsOf(*cell).front()->text();
             return tabs->tapItem({0, 1}) ? shown : std::string();
         }},
        {"t5",
         [this](QVNavViewController& root) {
             auto strip = stripOf(root);
             auto label = strip ? std::dynamic_pointer_cast<ui::Label>(strip->itemView(1)) : nullptr;
             if (!label) return std::string();
             const std::string shown = label->text();
             return ui::Probe(window).tap(label) ? shown : std::string();
         }},
        {"t6",
         [](QVNavViewController& root) {
             // Opens the menu first, since its entries are tapped in the shown list.
             root.menuBtnAction();
             if (!root.dropMenu || root.dropMenu->entries().size() < 2) return std::string();
             const std::string shown = root.dropMenu->entries()[1].title;
             return root.dropMenu->tapEntry(1) ? shown : std::string();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto list = items(3);
        auto root = showLoaded(config(c.type, list));
        // Turns 1, 2, 3 into 2, 3, 1. The second place now belongs to item 3, so a tap resolved
        // through the newer list would load "n=3" instead of "n=2".
        std::rotate(list.begin(), list.begin() + 1, list.end());
        useSiteConfig(config(c.type, list));
        EXPECT_EQ(c.tapSecond(*root), "项目2");
        auto web = root->webView();
        // Waits for any page other than the site's, not for the right one, so a wrong page fails
        // at once in the comparison below with its address shown.
        EXPECT_TRUE(waitFor([&] { return !web->isLoading() && web->url() != FakeSitePages::siteUrl(); }));
        EXPECT_EQ(web->url(), FakeSitePages::pageUrl("n=2"));
        window->setRootViewController(nullptr);
    }
}

// The newer configuration no longer lists the pages the bar was built with: a tapped item
// still loads its page in the root screen, as a navigation item's link always does.
TEST_F(NavBarsTest, AnItemLoadsInPlaceAfterANewerConfigurationDroppedItsLink) {
    auto root = showLoaded(config("t4", items(3)));
    // The app's router, which opens the screens the navigation policy asks for.
    router->routed(root);
    ASSERT_TRUE(firstPageShown);
    std::vector<std::array<std::string, 3>> newer;
    for (int i = 1; i <= 3; ++i) {
        // The "m=" addresses match none of the "n=" links the bar was built with, so the tapped
        // link is missing from the stored configuration.
        newer.push_back({"新" + std::to_string(i), FakeSitePages::pageUrl("m=" + std::to_string(i)), "\uf015"});
    }
    useSiteConfig(config("t4", newer));
    auto tabs = tabsOf(*root);
    ASSERT_TRUE(tabs);
    ASSERT_TRUE(tabs->tapItem({0, 1}));
    // Ends on either outcome, a pushed screen or the page loaded in place, so a wrong push is
    // reported by the checks below and not as a time-out.
    EXPECT_TRUE(waitFor([&] {
        return navigation->viewControllers().size() > 1 ||
               (!root->webView()->isLoading() && root->webView()->url() == FakeSitePages::pageUrl("n=2"));
    }));
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "the item's page opened in a bar-less screen";
    EXPECT_EQ(root->webView()->url(), FakeSitePages::pageUrl("n=2"));
    // A screen pushed in its stead is let go with the test's others.
    for (std::size_t at = 1; at < navigation->viewControllers().size(); ++at) {
        screens.push_back(navigation->viewControllers()[at]);
    }
}

TEST_F(NavBarsTest, OnlyALinkThatIsNoWebAddressIsPercentEncoded) {
    struct Case {
        std::string link;
        std::string loaded;
    };
    // Every link is the site's own item, so each loads in the root screen itself, also
    // those whose loaded address differs from the link as written.
    const std::vector<Case> cases = {
        {FakeSitePages::pageUrl("n=1#top"), FakeSitePages::pageUrl("n=1#top")},
        {FakeSitePages::pageUrl("n=%E4%B8%AD"), FakeSitePages::pageUrl("n=%E4%B8%AD")},
        {FakeSitePages::pageUrl("n=a b"), FakeSitePages::pageUrl("n=a%20b")},
        {FakeSitePages::pageUrl("n=中 文"), FakeSitePages::pageUrl("n=%E4%B8%AD%20%E6%96%87")},
    };
    std::vector<std::array<std::string, 3>> list;
    for (const auto& c : cases) list.push_back({"x", c.link, "\uf015"});
    auto root = showLoaded(config("t4", list));
    // The links are loaded one after another in the same screen, and the position in cases is also
    // the item's index.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].link);
        root->didSelectNavItemWithIndex(static_cast<int64_t>(i));
        EXPECT_TRUE(
            waitFor([&] { return !root->webView()->isLoading() && root->webView()->url() == cases[i].loaded; }));
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
        // Keeps a wrongly pushed screen with the others the test holds.
        if (navigation->viewControllers().size() > 1) screens.push_back(navigation->topViewController());
    }
}

TEST_F(NavBarsTest, ARowOfTheSideMenuLoadsItsItemInTheRootScreen) {
    // "t3" has no menu button, but its side menu still leads to the items.
    for (const std::string type : {"t1", "t3"}) {
        SCOPED_TRACE(type);
        useSiteConfig(config(type, items(3)));
        // Built by hand instead of with showRoot, whose container gets an empty view controller on
        // the left; this test needs the real side menu there.
        auto root = environment.handTo(
            QVNavViewController::create(environment, environment.services(), FakeSitePages::siteUrl()));
        screens.push_back(root);
        navigation = ui::NavigationController::create(root);
        // The menu gets the root screen's own configuration, so a row number means the same item
        // to both.
        auto menu = environment.handTo(std::make_shared<QVSliderMenuController>(environment, root->siteConfig()));
        screens.push_back(menu);
        container = kits::SlideMenuController::create(navigation, menu);
        window = showInWindow(container);
        ASSERT_TRUE(waitForPage(*root, FakeSitePages::siteUrl()));
        settle();
        // The test sets no delegate: the menu has to find the root screen by itself once both are
        // in the container.
        EXPECT_EQ(menu->navItemDelegate(), std::static_pointer_cast<NavItemDelegate>(root));

        container->openLeft();
        // Lays the table out so that its rows exist before one is tapped.
        menu->view()->layoutIfNeeded();
        ASSERT_TRUE(menu->tableView->tapRow({0, 2}));
        ASSERT_TRUE(waitForPage(*root, FakeSitePages::pageUrl("n=3")));
        EXPECT_FALSE(container->isLeftOpen());
        window->setRootViewController(nullptr);
    }
}

}  // namespace
