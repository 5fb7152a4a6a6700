/*
 * Checks a page control whose filled dot slides with a fractional progress while open rings mark
 * the pages. One helper fixes the geometry, so expected positions can be worked out by hand. The
 * tests cover the arithmetic, including progress outside the pages, then an empty control, and
 * finally the drawn pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kits/ProgressPageControl.h"
#include "ui/graphics/Image.h"
#include "ui/controllers/Snapshot.h"

using kits::ProgressPageControl;

namespace {

std::shared_ptr<ProgressPageControl> threeDots() {
    auto dots = ProgressPageControl::create({0, 0, 100, 10});
    dots->setNumberOfPages(3);
    dots->setRadius(3.5);
    dots->setPadding(5);
    return dots;
}

}  // namespace

TEST(ProgressPageControl, TheCurrentPageIsTheNearestPageToTheProgress) {
    auto dots = threeDots();
    struct Case {
        double progress;
        int page;
        double dotX;  // left edge of the current dot
    };
    // Rings at 34.5, 46.5 and 58.5 (7 wide, 5 apart, 31 together, centred in 100).
    const Case cases[] = {
        {0, 0, 34.5}, {0.49, 0, 34.5 + 0.49 * 12}, {0.5, 1, 40.5}, {1.5, 2, 52.5}, {2, 2, 58.5},
        {7, 2, 58.5}, {-3, 0, 34.5},
        // A scroll view can report anything past its content.
        {std::numeric_limits<double>::quiet_NaN(), 0, 34.5},
        {std::numeric_limits<double>::infinity(), 0, 34.5},
    };
    // Progress 0.5 moves the dot 0.5 * 12 = 6 to 40.5, and the half rounds up to page 1. Values
    // past either end are held at the last or first page, so 7 gives page 2. Infinity is not
    // treated as a large number: like NaN, it goes to page 0.
    for (const auto& c : cases) {
        dots->setProgress(c.progress);
        EXPECT_EQ(dots->currentPage(), c.page) << c.progress;
        EXPECT_DOUBLE_EQ(dots->currentDotRect().origin.x, c.dotX) << c.progress;
    }
    const auto rings = dots->dotRects();
    ASSERT_EQ(rings.size(), 3u);
    // Rings are centred vertically too: (10 - 7) / 2 = 1.5.
    EXPECT_EQ(rings[0], (ui::Rect{34.5, 1.5, 7, 7}));
    EXPECT_EQ(rings[2], (ui::Rect{58.5, 1.5, 7, 7}));
}

TEST(ProgressPageControl, NoPagesDrawNothing) {
    auto dots = threeDots();
    // A negative count is stored as zero, and progress set afterwards must not move the current
    // page off 0.
    dots->setNumberOfPages(-2);
    EXPECT_EQ(dots->numberOfPages(), 0);
    dots->setProgress(1);
    EXPECT_EQ(dots->currentPage(), 0);
    EXPECT_TRUE(dots->dotRects().empty());

    dots->setBackgroundColor(ui::Color::white());
    auto png = ui::snapshot(*dots);
    auto image = ui::Image::fromData(png);
    ASSERT_TRUE(image);
    for (int x = 0; x < 100; x += 5) EXPECT_EQ(image->pixelAt(x, 5), ui::Color::white()) << x;
}

TEST(ProgressPageControl, RingsForThePagesAndAFilledDotWhereTheProgressIs) {
    auto dots = threeDots();
    dots->setBorderWidth(1);
    dots->setTintColor(ui::Color::black());
    dots->setCurrentPageTintColor(ui::Color::systemRed());
    dots->setBackgroundColor(ui::Color::white());
    dots->setProgress(1);
    auto image = ui::Image::fromData(ui::snapshot(*dots));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelAt(38, 5), ui::Color::white()) << "the inside of a ring is open";
    EXPECT_EQ(image->pixelAt(33, 5), ui::Color::white()) << "left of the first ring";
    // The ring's line runs from 34.5 to 35.5 and covers only part of this pixel, so the test asks
    // for "not white" instead of an exact colour.
    EXPECT_NE(image->pixelAt(35, 5), ui::Color::white()) << "the first ring";
    // Page 1's ring spans 46.5 to 53.5, so 50 is its middle, filled by the dot. The middles of the
    // other two, 38 and 62, stay white.
    EXPECT_EQ(image->pixelAt(50, 5), ui::Color::systemRed());
    EXPECT_EQ(image->pixelAt(62, 5), ui::Color::white());
}
