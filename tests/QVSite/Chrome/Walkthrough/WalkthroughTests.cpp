/*
 * Drives the walkthrough screen against temporary bundles filled with plain-coloured pictures, and
 * checks its pages, dots, skip button and ending. A test calls useBundle first and show second,
 * because the screen takes its page count and pictures from the main bundle; it then scrolls,
 * drags or taps and reads the result. The end is observed through an opener shared by the fixture,
 * which counts the calls and replaces the window's root controller, so a test can tell that the
 * end came and that it came once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/Chrome/WalkthroughViewController.h"
#include "foundation/Bundle.h"
#include "foundation/Console.h"
#include "support/ScratchBundle.h"
#include "support/UiTest.h"
#include "support/app/TestEnvironment.h"
#include "ui/graphics/Image.h"
#include "ui/views/ImageView.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/Snapshot.h"

using QVSite::WalkthroughViewController;
using testsupport::ScratchBundle;

namespace {

// Picture i is filled with colour i, so a single pixel tells which picture a page shows.
const ui::Color kPageColours[] = {ui::Color::fromRGB(0x1DADEA), ui::Color::fromRGB(0xF5A623),
                                  ui::Color::fromRGB(0x7ED321), ui::Color::fromRGB(0x9013FE)};

// Stands in for the application delegate: puts another screen in the walkthrough's place.
struct MainScreenOpener : QVSite::WalkthroughDelegate {
    std::shared_ptr<ui::Window> window;
    int calls = 0;
    void skipWalkthrough() override {
        ++calls;
        if (window) window->setRootViewController(std::make_shared<ui::ViewController>());
    }
};

struct WalkthroughTest : testsupport::UiTest {
    // A bundle whose "QVWalkthroughCount" is `count` (absent when nullopt) holding `pictures` page pictures.
    void useBundle(std::optional<foundation::PlistValue> count, int pictures) {
        bundle.reset();
        bundle.emplace(ScratchBundle::Changes{{"QVWalkthroughCount", std::move(count)}});
        const auto folder = foundation::Bundle::main().path();
        // Numbering starts at 0 without gaps: with two pictures, walkthrough2.png is the first
        // name missing.
        for (int i = 0; i < pictures; ++i) {
            auto png = ui::Image::fromColor(kPageColours[i % 4], {375, 667})->pngData();
            std::ofstream(folder / ("walkthrough" + std::to_string(i) + ".png"), std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        }
    }

    std::shared_ptr<WalkthroughViewController> show() {
        walkthrough = std::make_shared<WalkthroughViewController>(environment);
        walkthrough->setDelegate(opener);
        window = showInWindow(walkthrough);
        // The window exists only once the screen is shown, so the opener gets it last. The opener
        // outlives each screen, and its count carries over from one show() to the next.
        opener->window = window;
        return walkthrough;
    }

    bool skipShown() const { return !walkthrough->skipBtn()->isHidden(); }

    std::optional<ScratchBundle> bundle;
    std::shared_ptr<MainScreenOpener> opener = std::make_shared<MainScreenOpener>();
    std::shared_ptr<WalkthroughViewController> walkthrough;
    testsupport::TestEnvironment environment;
    std::shared_ptr<ui::Window> window;
};

}  // namespace

TEST_F(WalkthroughTest, OnePageForEachPictureAskedForThatTheBundleHolds) {
    struct Case {
        std::optional<foundation::PlistValue> count;
        int pictures;
        int pages;
        // Whether the console gets a "pageNumber" line: a count of 0 or -1 still prints
        // "pageNumber 0", while text or a missing count gives no pages and no such line.
        bool printed;
    };
    const std::vector<Case> cases = {
        {foundation::PlistValue(int64_t{3}), 3, 3, true},
        {foundation::PlistValue(int64_t{5}), 2, 2, true},  // the list ends at the first missing picture
        {foundation::PlistValue(int64_t{2}), 4, 2, true},
        {foundation::PlistValue(int64_t{0}), 3, 0, true},
        {foundation::PlistValue(int64_t{-1}), 3, 0, true},
        {ScratchBundle::text("3"), 3, 0, false},
        {std::nullopt, 3, 0, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const auto& c = cases[i];
        useBundle(c.count, c.pictures);
        foundation::Console::Capture console;
        auto screen = show();
        EXPECT_EQ(screen->pageNumber, c.pages);
        EXPECT_EQ(console.contains("pageNumber " + std::to_string(c.pages)), c.printed);
        EXPECT_EQ(screen->pageControl()->numberOfPages(), c.pages);
        // One point wider than the pages: three pages give 1126, so a view 375 wide can rest at
        // offset 751, just past the last page's 750. That leaves room for a move beyond the last
        // page.
        EXPECT_EQ(screen->scrollView()->contentSize(), (ui::Size{375.0 * c.pages + 1, 667}));
        auto pages = ui::Probe(screen->scrollView()).findAll<ui::ImageView>();
        ASSERT_EQ(static_cast<int>(pages.size()), c.pages);
        for (int p = 0; p < c.pages; ++p) {
            EXPECT_EQ(pages[p]->frame(), (ui::Rect{375.0 * p, 0, 375, 667}));
            EXPECT_EQ(pages[p]->image()->pixelAt(100, 100), kPageColours[p]);
        }
    }
}

TEST_F(WalkthroughTest, TheDotsFollowTheScrollAndTheSkipButtonShowsOnTheLastPage) {
    useBundle(foundation::PlistValue(int64_t{3}), 3);
    auto screen = show();
    EXPECT_FALSE(skipShown());
    EXPECT_EQ(screen->pageControl()->frame(), (ui::Rect{0, 628, 375, 9}));
    EXPECT_EQ(screen->skipBtn()->frame(), (ui::Rect{307.5, 604.5, 50, 34}));

    struct Step {
        double x;
        double progress;
        bool skip;
    };
    // The button follows the dots' current page, not the raw offset.
    const Step steps[] = {{375, 1, false}, {562.5, 1.5, true}, {525, 1.4, false}, {750, 2, true}, {0, 0, false}};
    // 562.5 / 375 = 1.5 counts as the last page, index 2, and shows the button; 525 / 375 = 1.4
    // counts as page 1 and hides it. The steps go back and forth so that hiding is checked as well
    // as showing.
    for (const auto& s : steps) {
        screen->scrollView()->setContentOffset({s.x, 0});
        EXPECT_DOUBLE_EQ(screen->pageControl()->progress(), s.progress) << s.x;
        EXPECT_EQ(skipShown(), s.skip) << s.x;
    }
    ASSERT_TRUE(ui::Probe(window).scrollToPage(screen->scrollView(), 2));
    EXPECT_TRUE(skipShown());
    EXPECT_EQ(opener->calls, 0) << "reaching the last page does not end the walkthrough";
}

TEST_F(WalkthroughTest, ASwipePastTheLastPageEndsTheWalkthroughOnce) {
    useBundle(foundation::PlistValue(int64_t{3}), 3);
    auto screen = show();
    ASSERT_TRUE(screen->scrollView()->dragTo({750 + 120, 0}));
    EXPECT_EQ(opener->calls, 1);
    EXPECT_NE(window->rootViewController(), screen);
    // Offsets still reported past the last page do not end it again.
    screen->scrollView()->setContentOffset({751, 0});
    // The local pointer keeps the screen alive after the window has dropped it, so a late call can
    // still be made and must not reach the delegate.
    screen->skip();
    EXPECT_EQ(opener->calls, 1);
}

TEST_F(WalkthroughTest, TheSkipButtonEndsTheWalkthroughOnce) {
    useBundle(foundation::PlistValue(int64_t{3}), 3);
    auto screen = show();
    ASSERT_TRUE(ui::Probe(window).scrollToPage(screen->scrollView(), 2));
    ASSERT_TRUE(ui::Probe(window).tapText("跳过"));
    EXPECT_EQ(opener->calls, 1);
    EXPECT_NE(window->rootViewController(), screen);
    screen->skip();
    EXPECT_EQ(opener->calls, 1);
}

TEST_F(WalkthroughTest, OneOrNoPageEndsAtTheFirstMoveForward) {
    struct Case {
        int pictures;
        double dragTo;
        bool skipShownBefore;
    };
    // One page: the smallest swipe left ends it. No page: any scroll report ends it.
    const Case cases[] = {{1, 1, true}, {0, 0, false}};
    for (const auto& c : cases) {
        // The count asks for one page in both cases; the second case has none because
        // walkthrough0.png is missing.
        useBundle(foundation::PlistValue(int64_t{1}), c.pictures);
        opener->calls = 0;
        auto screen = show();
        screen->scrollView()->setContentOffset({0, 0});
        EXPECT_EQ(skipShown(), c.skipShownBefore) << c.pictures;
        EXPECT_EQ(opener->calls, c.pictures == 0 ? 1 : 0) << c.pictures;
        // With one page this moves to offset 1, the farthest that content 376 wide allows. With no
        // page the end has already come, and the drag checks that it is not reported twice.
        screen->scrollView()->dragTo({c.dragTo, 0});
        EXPECT_EQ(opener->calls, 1) << c.pictures;
    }
}

TEST_F(WalkthroughTest, WithoutADelegateTheWalkthroughStays) {
    useBundle(foundation::PlistValue(int64_t{2}), 2);
    // Built by hand because show() would set the delegate.
    auto screen = std::make_shared<WalkthroughViewController>(environment);
    window = showInWindow(screen);
    ASSERT_TRUE(screen->scrollView()->dragTo({500, 0}));
    ASSERT_TRUE(ui::Probe(window).tapText("跳过"));
    EXPECT_EQ(window->rootViewController(), screen);
    // A delegate set afterwards still hears the end.
    screen->setDelegate(opener);
    // The swipe and the tap above did not use up the one notice, so this call is delivered. The
    // opener has no window here and only counts.
    screen->skip();
    EXPECT_EQ(opener->calls, 1);
}

TEST_F(WalkthroughTest, Snapshot) {
    useBundle(foundation::PlistValue(int64_t{3}), 3);
    auto screen = show();
    ASSERT_TRUE(ui::Probe(window).scrollToPage(screen->scrollView(), 2));
    const auto path = std::filesystem::temp_directory_path() / "qvsite-walkthrough.png";
    ASSERT_TRUE(ui::writeSnapshot(*window, path.string(), 2));
    auto image = ui::Image::fromData(ui::snapshot(*window));
    ASSERT_TRUE(image);
    // This point is left of the button and above the dots, so it shows the third page's own
    // colour. The next one, (312, 608), is just inside the button, whose corner is at (307.5,
    // 604.5).
    EXPECT_EQ(image->pixelAt(20, 300), kPageColours[2]);
    // The skip button's translucent grey over the page.
    EXPECT_NE(image->pixelAt(312, 608), kPageColours[2]);
}
