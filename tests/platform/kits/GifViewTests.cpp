/*
 * Plays small generated GIFs in a GifView and checks which frame shows after given spans of time.
 * The fixture gives the shared main queue a manual clock, so frames move when a test advances that
 * clock and no real waiting is needed. A test gives the view an image, starts it, advances the
 * clock, then reads the frame index, the image or a snapshot.
 */
#include <gtest/gtest.h>

#include "dispatch/MainQueue.h"
#include "kits/GifView.h"
#include "platform/kits/GifEncoder.h"
#include "ui/graphics/Image.h"
#include "ui/controllers/Snapshot.h"

using namespace kits_test;

namespace {

struct GifViewTest : testing::Test {
    std::shared_ptr<dispatch::ManualClock> clock = std::make_shared<dispatch::ManualClock>();
    void SetUp() override { dispatch::MainQueue::shared().setClock(clock); }

    // Three frames of red, green and blue, shown for 0.1, 0.2 and 0.3 s.
    static std::shared_ptr<kits::AnimatedImage> threeFrames(std::optional<int> loop) {
        // The last argument of solidFrame is the delay in hundredths of a second, and the one
        // before it is the palette index, so 0, 1 and 2 come out as red, green and blue.
        GifSpec spec{2, 2, basicPalette(),
                     {solidFrame(0, 0, 2, 2, 0, 10), solidFrame(0, 0, 2, 2, 1, 20), solidFrame(0, 0, 2, 2, 2, 30)},
                     loop};
        return kits::AnimatedImage::fromData(encodeGif(spec));
    }
};

}  // namespace

TEST_F(GifViewTest, FramesAdvanceAfterTheirDelaysOnTheQueueClock) {
    auto view = kits::GifView::create({0, 0, 20, 20});
    view->setAnimatedImage(threeFrames(0));
    EXPECT_EQ(view->image(), view->animatedImage()->frame(0).image);
    view->startAnimating();
    EXPECT_TRUE(view->isAnimating());

    // (advance by, frame shown afterwards)
    const std::pair<double, std::size_t> steps[] = {
        {0.05, 0}, {0.05, 1}, {0.19, 1}, {0.01, 2}, {0.3, 0}, {0.1, 1}, {0.5, 0},
    };
    for (auto [by, expected] : steps) {
        clock->advanceSeconds(by);
        EXPECT_EQ(view->currentFrameIndex(), expected) << "after " << by;
        EXPECT_EQ(view->image(), view->animatedImage()->frame(expected).image);
    }
}

TEST_F(GifViewTest, StopHoldsTheFrameAndStartGoesOnFromIt) {
    auto view = kits::GifView::create({0, 0, 20, 20});
    view->setAnimatedImage(threeFrames(0));
    view->startAnimating();
    clock->advanceSeconds(0.1);
    view->stopAnimating();
    EXPECT_FALSE(view->isAnimating());
    clock->advanceSeconds(5);
    EXPECT_EQ(view->currentFrameIndex(), 1u);
    view->startAnimating();
    // Frame 1 had just begun when the view stopped, so its full 0.2 s is still due; the 5 s spent
    // stopped count for nothing.
    clock->advanceSeconds(0.2);
    EXPECT_EQ(view->currentFrameIndex(), 2u);
}

TEST_F(GifViewTest, AFiniteLoopRestsOnTheLastFrame) {
    auto view = kits::GifView::create({0, 0, 20, 20});
    view->setAnimatedImage(threeFrames(2));
    view->startAnimating();
    clock->advanceSeconds(0.8);  // one whole play and into the second
    EXPECT_EQ(view->currentFrameIndex(), 1u);
    clock->advanceSeconds(10);
    EXPECT_EQ(view->currentFrameIndex(), 2u);
    EXPECT_FALSE(view->isAnimating());
}

TEST_F(GifViewTest, NothingToPlayForOneFrameOrNoImage) {
    auto view = kits::GifView::create({0, 0, 20, 20});
    view->startAnimating();
    EXPECT_FALSE(view->isAnimating());
    view->setAnimatedImage(kits::AnimatedImage::fromData(encodeGif({1, 1, basicPalette(), {solidFrame(0, 0, 1, 1, 0)}, {}})));
    view->startAnimating();
    EXPECT_FALSE(view->isAnimating());
    EXPECT_TRUE(view->image());
}

TEST_F(GifViewTest, AViewReleasedWhileAnimatingLeavesNoWorkBehind) {
    auto view = kits::GifView::create({0, 0, 20, 20});
    view->setAnimatedImage(threeFrames(0));
    view->startAnimating();
    std::weak_ptr<kits::GifView> weak = view;
    view.reset();
    // Expiry right after the reset shows that the running timer holds no owning reference to the
    // view.
    EXPECT_TRUE(weak.expired());
    clock->advanceSeconds(2);  // the timer was stopped with the view; nothing runs on a dead view
}

TEST_F(GifViewTest, TheSnapshotShowsTheCurrentFrame) {
    auto view = kits::GifView::create({0, 0, 10, 10});
    view->setAnimatedImage(threeFrames(0));
    auto colourAtCentre = [&] {
        auto png = ui::snapshot(*view);
        auto image = ui::Image::fromData(std::span<const std::uint8_t>(png));
        return image->pixels()[5 * image->pixelWidth() + 5];
    };
    EXPECT_EQ(colourAtCentre(), 0xFFFF0000u);
    view->startAnimating();
    clock->advanceSeconds(0.1);
    EXPECT_EQ(colourAtCentre(), 0xFF00FF00u);
    clock->advanceSeconds(0.2);
    EXPECT_EQ(colourAtCentre(), 0xFF0000FFu);
}
