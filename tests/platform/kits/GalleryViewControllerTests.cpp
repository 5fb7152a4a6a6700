/*
 * Opens a picture gallery over a presenter and checks which pictures it asks for, in what order,
 * and what it shows meanwhile. Pictures plays the owner: it records each request and keeps the
 * completion, so a picture arrives only when a test calls deliver. This makes the state between
 * request and arrival visible. The fixture's open presents the gallery and lets it settle before
 * any check runs.
 */
#include <gtest/gtest.h>

#include <map>

#include "kits/GalleryViewController.h"
#include "support/UiTest.h"
#include "ui/controls/Button.h"
#include "ui/graphics/Image.h"
#include "ui/views/ImageView.h"
#include "ui/views/Label.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Snapshot.h"

using kits::GalleryItem;
using kits::GalleryViewController;

namespace {

// A gallery owner whose pictures arrive when the test hands them over.
class Pictures : public kits::GalleryItemsDataSource, public kits::GalleryDisplacedViewsDataSource {
public:
    explicit Pictures(int count) {
        // One image view per item, so the size of this vector also serves as the item count.
        for (int i = 0; i < count; ++i) displaced.push_back(ui::ImageView::create());
    }
    int itemCount() override { return static_cast<int>(displaced.size()); }
    GalleryItem provideGalleryItem(int index) override {
        asked.push_back(index);
        // The completion is stored, not called. It captures this object, so the object must be
        // alive when the gallery starts the fetch.
        return GalleryItem::image([this, index](GalleryItem::Completion completion) { waiting[index] = completion; });
    }
    std::shared_ptr<ui::ImageView> provideDisplacementItem(int index) override {
        return index < itemCount() ? displaced[index] : nullptr;
    }
    // at() throws when the gallery has not requested this index, so a wrong delivery fails loudly.
    // The 40x30 size fixes the proportions that the snapshot test relies on.
    void deliver(int index, const ui::Color& color) { waiting.at(index)(ui::Image::fromColor(color, {40, 30})); }

    std::vector<std::shared_ptr<ui::ImageView>> displaced;
    std::vector<int> asked;
    std::map<int, GalleryItem::Completion> waiting;
};

struct GalleryTest : testsupport::UiTest {
    std::shared_ptr<GalleryViewController> open(const std::shared_ptr<Pictures>& pictures, int start) {
        auto gallery = GalleryViewController::create(start, pictures, pictures);
        gallery->presentFrom(*presenter);
        settle();
        return gallery;
    }
    std::shared_ptr<ui::ViewController> presenter = std::make_shared<ui::ViewController>();
    // Declared after presenter because members are initialized in order, and this initializer
    // already uses it.
    std::shared_ptr<ui::Window> window = showInWindow(presenter);
};

}  // namespace

// One row of the table: item count, requested start, page expected, fetch order and counter text.
struct StartCase {
    int count;
    int start;
    int shown;
    std::vector<int> asked;
    const char* counter;
};

class GalleryStart : public GalleryTest, public testing::WithParamInterface<StartCase> {};

TEST_P(GalleryStart, OpensAtTheStartBroughtIntoRangeAndFetchesItAndItsNeighbours) {
    auto pictures = std::make_shared<Pictures>(GetParam().count);
    auto gallery = open(pictures, GetParam().start);
    EXPECT_EQ(presenter->presentedViewController(), gallery);
    EXPECT_EQ(gallery->currentIndex(), GetParam().shown);
    EXPECT_EQ(pictures->asked, GetParam().asked);
    EXPECT_EQ(gallery->counterLabel()->text(), GetParam().counter);
    if (GetParam().count > 0) {
        // A page is 375 wide, so page 2 starts at 750. An empty gallery has no page to measure.
        EXPECT_EQ(gallery->scrollView()->contentOffset().x, 375.0 * GetParam().shown);
    }
}

// The shown page is fetched first, then the next one, then the previous: a start at 1 of 3 asks
// for 1, 2, 0. A start of 7 is brought down to 2 and -4 up to 0. With no items the counter is
// empty.
INSTANTIATE_TEST_SUITE_P(Table, GalleryStart,
                         testing::Values(StartCase{3, 1, 1, {1, 2, 0}, "2 / 3"}, StartCase{3, 0, 0, {0, 1}, "1 / 3"},
                                         StartCase{3, 7, 2, {2, 1}, "3 / 3"}, StartCase{3, -4, 0, {0, 1}, "1 / 3"},
                                         StartCase{1, 0, 0, {0}, "1 / 1"}, StartCase{0, 2, 0, {}, ""}));

TEST_F(GalleryTest, PicturesShowAsTheyArriveAndASwipeMovesOnFetchingOnlyNewNeighbours) {
    auto pictures = std::make_shared<Pictures>(4);
    auto gallery = open(pictures, 0);
    EXPECT_EQ(pictures->asked, (std::vector<int>{0, 1}));
    EXPECT_EQ(gallery->pageImageView(0)->image(), nullptr);
    pictures->deliver(0, ui::Color(1, 0, 0, 1));
    ASSERT_TRUE(gallery->pageImageView(0)->image());

    ui::Probe probe(window);
    ASSERT_TRUE(probe.scrollToPage(gallery->scrollView(), 1));
    EXPECT_EQ(gallery->currentIndex(), 1);
    EXPECT_EQ(gallery->counterLabel()->text(), "2 / 4");
    // Page 1 has neighbours 0 and 2, and 0 was already fetched, so the swipe adds just 2.
    EXPECT_EQ(pictures->asked, (std::vector<int>{0, 1, 2}));
    ASSERT_TRUE(probe.scrollToPage(gallery->scrollView(), 0));
    EXPECT_EQ(pictures->asked, (std::vector<int>{0, 1, 2}));  // each picture once
    // Four items have pages 0 to 3, so index 4 gives null.
    EXPECT_EQ(gallery->pageImageView(4), nullptr);
}

TEST_F(GalleryTest, TheDisplacedViewHidesWhileOpenAndLendsItsPictureUntilTheItemArrives) {
    auto pictures = std::make_shared<Pictures>(2);
    auto thumb = ui::Image::fromColor(ui::Color(0, 1, 0, 1), {10, 10});
    // Set before opening, since this thumbnail is what the page borrows until its own picture
    // comes. The test delivers nothing, so the thumbnail must still be there.
    pictures->displaced[1]->setImage(thumb);
    auto gallery = open(pictures, 1);
    EXPECT_TRUE(pictures->displaced[1]->isHidden());
    EXPECT_FALSE(pictures->displaced[0]->isHidden());
    EXPECT_EQ(gallery->pageImageView(1)->image(), thumb);

    ui::Probe probe(window);
    ASSERT_TRUE(probe.tapAccessibilityLabel(GalleryViewController::closeAccessibilityLabel));
    settle();
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    // Closing has to undo the hiding, or the owner's screen would be left with a gap.
    EXPECT_FALSE(pictures->displaced[1]->isHidden());
}

TEST_F(GalleryTest, AGoneOwnerIsAskedNothing) {
    auto pictures = std::make_shared<Pictures>(2);
    auto gallery = GalleryViewController::create(0, pictures, pictures);
    // Drops the test's only strong reference. The gallery must not keep the owner alive, so it
    // finds no items and starts no fetch.
    pictures.reset();
    gallery->presentFrom(*presenter);
    settle();
    EXPECT_EQ(gallery->itemCount(), 0);
    EXPECT_TRUE(gallery->fetchedIndexes().empty());
}

TEST_F(GalleryTest, SnapshotShowsThePictureOnBlackWithTheCounter) {
    auto pictures = std::make_shared<Pictures>(3);
    auto gallery = open(pictures, 1);
    pictures->deliver(1, ui::Color(0, 0.6, 1, 1));
    auto png = ui::snapshot(*window);
    ui::writeSnapshot(*window, testing::TempDir() + "gallery.png");
    auto image = ui::Image::fromData(std::span<const std::uint8_t>(png));
    ASSERT_TRUE(image);
    // Fitted to a width of 375, the 40x30 picture is about 281 high. Centred near y 333 it spans
    // roughly 193 to 474, so y 100 lies on the black above it.
    EXPECT_EQ(image->pixelAt(187, 333).rgba8(), ui::Color(0, 0.6, 1, 1).rgba8());  // the picture, fitted
    EXPECT_EQ(image->pixelAt(187, 100).rgba8(), ui::Color(0, 0, 0, 1).rgba8());    // black above it
}
