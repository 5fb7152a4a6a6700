/*
 * Shows launch advertisements over a window and checks their countdown, skip button, taps, image
 * loading and removal. LaunchAd::imageAd() takes a configuration and puts up a view, which tests
 * then reach through currentView(). Time comes from the fixture's manual clock, so countdown and
 * fade move when a test advances it. A finished ad and a removed one are separate states: with a
 * fade, isFinished() turns true before the view leaves its window.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "foundation/Console.h"
#include "kits/LaunchAd.h"
#include "kits/LaunchAdView.h"
#include "support/IoWait.h"
#include "support/LoopbackPlatform.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "ui/controls/Button.h"
#include "ui/views/ImageView.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/Snapshot.h"

using kits::LaunchAd;
using kits::LaunchAdFinishAnimation;
using kits::LaunchAdImageConfiguration;
using kits::LaunchAdSkipButtonType;
using kits::LaunchAdView;
using namespace testsupport;

namespace {

struct ClickRecorder : kits::LaunchAdDelegate {
    std::vector<std::string> links;
    void launchAdClicked(const std::string& link) override { links.push_back(link); }
};

// The ad image "ad" (10x10 red) lives in a bundle folder of the test's own.
struct LaunchAdTest : UiTest {
    // The main bundle path is shared by the whole process, so the old one is read before it is
    // replaced and put back in TearDown. Naming the folder after the running test keeps tests from
    // using each other's files.
    void SetUp() override {
        UiTest::SetUp();
        bundle = std::filesystem::path(testing::TempDir()) /
                 ("launch-ad-bundle-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(bundle);
        auto png = ui::Image::fromColor(ui::Color::systemRed(), {10, 10})->pngData();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before any ad reads it.
        std::ofstream(bundle / "ad.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
        previousBundle = foundation::Bundle::main().path();
        foundation::Bundle::setMainPath(bundle);
    }
    void TearDown() override {
        // The path is restored before the folder is deleted, so the main bundle never points at a
        // folder that is gone.
        foundation::Bundle::setMainPath(previousBundle);
        std::filesystem::remove_all(bundle);
        UiTest::TearDown();
    }
    // An ad needs a key window to appear in, so most tests call this before imageAd().
    std::shared_ptr<ui::Window> window() { return showInWindow(std::make_shared<ui::ViewController>()); }
    static LaunchAdImageConfiguration adConfiguration(std::string link = {}) {
        auto c = LaunchAdImageConfiguration::defaultConfiguration();
        // A bundle image is named without its extension; this finds the "ad.png" written in SetUp.
        c.imageSource = "ad";
        c.link = std::move(link);
        return c;
    }

    std::filesystem::path bundle;
    std::filesystem::path previousBundle;
};

}  // namespace

TEST_F(LaunchAdTest, TheDefaultConfigurationCoversTheScreenForFiveSeconds) {
    auto c = LaunchAdImageConfiguration::defaultConfiguration();
    EXPECT_EQ(c.duration, 5);
    EXPECT_EQ(c.frame, ui::Screen::main().bounds());
    EXPECT_EQ(c.skipButtonType, LaunchAdSkipButtonType::TimeText);
    EXPECT_TRUE(c.imageSource.empty());
    EXPECT_TRUE(c.link.empty());
}

TEST_F(LaunchAdTest, ItCountsDownAndFadesAwayAfterItsTime) {
    auto w = window();
    auto c = adConfiguration();
    c.duration = 3;
    LaunchAd::imageAd(c);
    auto ad = LaunchAd::currentView();
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->superview(), w);
    EXPECT_EQ(ad->frame(), w->bounds());
    ASSERT_TRUE(ad->imageView()->image());
    EXPECT_EQ(ad->imageView()->image()->size(), (ui::Size{10, 10}));
    EXPECT_EQ(LaunchAd::lastConfiguration()->duration, 3);

    // With a duration of 3 the title reads 3 at 0 s, 2 at 1 s, still 2 at 1.5 s, and 1 at 2 s: a
    // part of a second left over counts as a whole one.
    const std::pair<double, std::string> steps[] = {{0, "跳过 3"}, {1, "跳过 2"}, {0.5, "跳过 2"}, {0.5, "跳过 1"}};
    for (const auto& [by, title] : steps) {
        clock->advanceSeconds(by);
        EXPECT_EQ(ad->skipButton()->currentTitle(), title) << "after " << by;
        EXPECT_FALSE(ad->isFinished());
    }
    // This reaches 3 s, the full duration. The alpha reads 0 as soon as the fade begins, so it
    // cannot tell whether the fade is over; the superview can.
    clock->advanceSeconds(1);
    EXPECT_TRUE(ad->isFinished());
    EXPECT_EQ(ad->superview(), w) << "still fading";
    EXPECT_EQ(ad->alpha(), 0);
    clock->advanceSeconds(c.finishAnimationDuration);
    EXPECT_EQ(ad->superview(), nullptr);
    // The local pointer still keeps the view alive, so a null here means that LaunchAd itself no
    // longer reports a removed ad.
    EXPECT_EQ(LaunchAd::currentView(), nullptr);
}

TEST_F(LaunchAdTest, SkipTitlesFollowTheButtonType) {
    const std::tuple<LaunchAdSkipButtonType, int, std::string> cases[] = {
        {LaunchAdSkipButtonType::None, 5, ""},
        {LaunchAdSkipButtonType::Text, 5, "跳过"},
        {LaunchAdSkipButtonType::Time, 4, "4s"},
        {LaunchAdSkipButtonType::TimeText, 2, "跳过 2"},
    };
    for (const auto& [type, seconds, title] : cases) EXPECT_EQ(LaunchAdView::skipTitle(type, seconds), title);

    auto w = window();
    auto c = adConfiguration();
    c.skipButtonType = LaunchAdSkipButtonType::None;
    LaunchAd::imageAd(c);
    ASSERT_TRUE(LaunchAd::currentView());
    // With type None there is no button at all, not one with an empty title, so code using
    // skipButton() has to allow for null.
    EXPECT_FALSE(LaunchAd::currentView()->skipButton());
}

TEST_F(LaunchAdTest, SkipEndsItAtOnce) {
    auto w = window();
    auto c = adConfiguration();
    c.finishAnimation = LaunchAdFinishAnimation::None;
    LaunchAd::imageAd(c);
    auto ad = LaunchAd::currentView();
    ASSERT_TRUE(ad);
    ASSERT_TRUE(ui::Probe(w).tap(ad->skipButton()));
    EXPECT_TRUE(ad->isFinished());
    // Without a finish animation the view is removed during the tap itself; the clock is not
    // advanced.
    EXPECT_EQ(ad->superview(), nullptr);
}

TEST_F(LaunchAdTest, ATapOnTheAdHandsItsLinkToTheDelegate) {
    // A tap on an ad without a link neither reaches the delegate nor closes the ad.
    const std::pair<std::string, bool> cases[] = {{"https://promo.example/spring", true}, {"", false}};
    for (const auto& [link, opens] : cases) {
        auto w = window();
        auto delegate = std::make_shared<ClickRecorder>();
        LaunchAd::imageAd(adConfiguration(link), delegate);
        auto ad = LaunchAd::currentView();
        ASSERT_TRUE(ad);
        ui::Probe(w).tap(ad->imageView());
        EXPECT_EQ(delegate->links, opens ? std::vector<std::string>{link} : std::vector<std::string>{}) << link;
        EXPECT_EQ(ad->isFinished(), opens) << link;
        // The ad without a link is still up at this point and has to go before the next one is
        // shown. For the other case this call comes after the ad has already finished.
        ad->dismissImmediately();
    }
    // A delegate that answers nothing, or none at all, still lets the tap close it.
    for (auto delegate : {std::make_shared<kits::LaunchAdDelegate>(), std::shared_ptr<kits::LaunchAdDelegate>()}) {
        auto w = window();
        LaunchAd::imageAd(adConfiguration("https://promo.example/"), delegate);
        auto ad = LaunchAd::currentView();
        ASSERT_TRUE(ad);
        ui::Probe(w).tap(ad->imageView());
        EXPECT_TRUE(ad->isFinished());
    }
}

TEST_F(LaunchAdTest, WithoutAKeyWindowNothingShowsAndTheConsoleSaysSo) {
    // Has to exist before imageAd() runs in order to catch its message.
    foundation::Console::Capture console;
    LaunchAd::imageAd(adConfiguration("https://promo.example/x"));
    // The configuration is recorded at once, even when no ad can be shown for it.
    EXPECT_EQ(LaunchAd::lastConfiguration()->link, "https://promo.example/x");
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(LaunchAd::currentView(), nullptr);
    EXPECT_TRUE(console.contains("no key window"));
}

TEST_F(LaunchAdTest, AWindowMadeKeyInTheSameTurnGetsTheAd) {
    LaunchAd::imageAd(adConfiguration());
    // With no key window the attempt is put off to the main queue instead of being dropped, which
    // gives the code that follows in the same turn time to make a window key.
    EXPECT_EQ(LaunchAd::currentView(), nullptr);
    auto w = ui::Window::create();
    w->setRootViewController(std::make_shared<ui::ViewController>());
    w->makeKeyAndVisible();
    dispatch::MainQueue::shared().drain();
    ASSERT_TRUE(LaunchAd::currentView());
    EXPECT_EQ(LaunchAd::currentView()->superview(), w);
}

TEST_F(LaunchAdTest, AMissingBundleImageShowsNothing) {
    auto w = window();
    foundation::Console::Capture console;
    auto c = adConfiguration();
    c.imageSource = "no-such-ad";
    LaunchAd::imageAd(c);
    EXPECT_EQ(LaunchAd::currentView(), nullptr);
    EXPECT_TRUE(console.contains("no-such-ad"));
}

TEST_F(LaunchAdTest, ADurationThatIsNotPositiveCountsAsFiveSeconds) {
    // Zero and a negative value both fall back to 5, and the steps of 4.9 and 0.1 s check that the
    // ad really ends then and not just that it reports 5 remaining seconds.
    for (double duration : {0.0, -2.0}) {
        auto w = window();
        auto c = adConfiguration();
        c.duration = duration;
        c.finishAnimation = LaunchAdFinishAnimation::None;
        LaunchAd::imageAd(c);
        auto ad = LaunchAd::currentView();
        ASSERT_TRUE(ad);
        EXPECT_EQ(ad->remainingSeconds(), 5);
        clock->advanceSeconds(4.9);
        EXPECT_FALSE(ad->isFinished());
        clock->advanceSeconds(0.1);
        EXPECT_TRUE(ad->isFinished());
    }
}

TEST_F(LaunchAdTest, AnImageUrlIsFetchedAndAFailedOneEndsTheAd) {
    testsupport::TemporaryHome home;
    const std::string host = "ads.kits.example";
    testsupport::LoopbackPlatform platform({host});
    // The lambda is called on the spot, so the reply body is the PNG's bytes as a string.
    platform.reply(host, "GET", "/launch.png", 200, [] {
        auto png = ui::Image::fromColor(ui::Color::white(), {4, 8})->pngData();
        return std::string(png.begin(), png.end());
    }());
    auto w = window();
    auto c = adConfiguration();
    c.imageSource = "https://" + host + "/launch.png";
    LaunchAd::imageAd(c);
    auto ad = LaunchAd::currentView();
    // For a URL the view goes up before its image has arrived, unlike a missing bundle image,
    // which shows no view at all.
    ASSERT_TRUE(ad);
    ASSERT_TRUE(testsupport::waitFor([&] { return ad->imageView()->image() != nullptr; }));
    EXPECT_EQ(ad->imageView()->image()->size(), (ui::Size{4, 8}));
    ad->dismissImmediately();

    // Begins after the successful ad, so the message found below belongs to the failing one.
    foundation::Console::Capture console;
    c.imageSource = "https://" + host + "/missing.png";
    LaunchAd::imageAd(c);
    auto failing = LaunchAd::currentView();
    ASSERT_TRUE(failing);
    ASSERT_TRUE(testsupport::waitFor([&] { return failing->isFinished(); }));
    // This test does not advance the clock, yet the view is already gone. The countdown test, with
    // the same default finish animation, has to wait out a fade first, so a failed image takes the
    // ad down without one.
    EXPECT_EQ(failing->superview(), nullptr);
    EXPECT_TRUE(console.contains("launch advertisement image failed"));
}

TEST_F(LaunchAdTest, SnapshotShowsTheImageUnderTheSkipButton) {
    auto w = window();
    LaunchAd::imageAd(adConfiguration());
    ASSERT_TRUE(LaunchAd::currentView());
    auto png = ui::snapshot(*w);
    auto image = ui::Image::fromData(std::span<const std::uint8_t>(png));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelAt(187, 400).rgba8(), ui::Color::systemRed().rgba8());
    auto skip = LaunchAd::currentView()->skipButton()->frame();
    // Samples half the width across the button and 3 points below its top edge. The ad fills the
    // window from its origin, so the button's frame can serve as window coordinates.
    auto corner =
        image->pixelAt(static_cast<int>(skip.origin.x + skip.size.width / 2), static_cast<int>(skip.origin.y + 3));
    EXPECT_LT(corner.red, 0.8) << "the dark skip button over the red image";
}
