/*
 * Follows the loading settings from the fake settings API through the service to a screen, and the
 * GIF they name through download, storage in the defaults under its URL, decoding and sharing
 * between screens. A test sets up the record or the GIF on the fake, asks for the settings with a
 * recording screen and runs the main queue until the screen has been told. It then compares what
 * the screen got with the stored bytes and the number of downloads. Where state in memory must not
 * help, the service is renewed first, while the stored bytes stay unless a test removes them.
 */
#include <atomic>
#include <future>
#include <optional>
#include <vector>

#include "RemoteConfigFixture.h"
#include "foundation/Console.h"
#include "kits/AnimatedImage.h"

using namespace remote_test;

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A site screen as the loading settings reach it: what it was told, and on which thread.
struct RecordingScreen : QVSite::LoadingAnimation::LoadingScreen {
    // One entry for each applyLoadingGif call, so the number of entries also shows whether a
    // screen was told more than once.
    struct Applied {
        int64_t type;
        std::shared_ptr<kits::AnimatedImage> image;
        double halfHeight;
        double halfWidth;
        bool onMainThread;
    };
    // Empty until the screen is told a type, which keeps "not told" apart from type 0.
    std::optional<int64_t> loadingType;
    std::vector<Applied> applied;

    // Leaves applied alone, so a screen that was only given a type can be told from one that
    // received full settings.
    void setLoadingType(int64_t type) override { loadingType = type; }
    void applyLoadingGif(int64_t type, std::shared_ptr<kits::AnimatedImage> image, double halfHeight,
                         double halfWidth) override {
        loadingType = type;
        // The thread is noted during the call itself, since a test asking afterwards would only
        // learn about its own thread.
        applied.push_back(
            {type, std::move(image), halfHeight, halfWidth, dispatch::MainQueue::shared().isMainThread()});
    }
};

struct LoadingTest : RemoteConfigTest {
    // Asks for the settings for a new screen and waits until they reach it.
    std::shared_ptr<RecordingScreen> loadScreen() {
        auto screen = std::make_shared<RecordingScreen>();
        service().fetchLoadingConfig(screen);
        // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and this
        // function has to return the screen.
        EXPECT_TRUE(runUntil([&] { return !screen->applied.empty(); }));
        return screen;
    }
    // The sample GIF's first frame is red.
    static ui::Color firstPixel(const kits::AnimatedImage& image) { return image.posterImage()->pixelAt(0, 0); }
};

}  // namespace

TEST_F(LoadingTest, TheRecordReachesTheScreenOnTheMainQueueWithHalfSizesForTheGif) {
    struct Case {
        const char* name;
        json record;
        int64_t type;
        bool image;
        double halfHeight;
        double halfWidth;
        size_t downloads;
    };
    const std::string gif = FakeAppConfigApi::gifUrl();
    // The order of the rows matters: the first downloads the GIF and the later ones find it kept,
    // hence 1 and then 0. Width 200 and height 100 become half sizes 100 and 50, and 151 by 75.5
    // becomes 75.5 and 37.75, so fractions must survive. Types other than 1 pass through
    // unchanged, but with no image and zero sizes even when the record has both; a missing type
    // counts as 0.
    const std::vector<Case> cases = {
        {"GIF 200 x 100", FakeAppConfigApi::loadingRecord(1, gif, 200, 100), 1, true, 50, 100, 1},
        {"GIF with fractions", FakeAppConfigApi::loadingRecord(1, gif, 151, 75.5), 1, true, 37.75, 75.5, 0},
        {"GIF without sizes", json{{"type", 1}, {"pic", gif}}, 1, true, 0, 0, 0},
        {"progress display", FakeAppConfigApi::loadingRecord(0, gif, 200, 100), 0, false, 0, 0, 0},
        {"type missing", json{{"pic", gif}, {"width", 200}, {"height", 100}}, 0, false, 0, 0, 0},
        {"type 2", FakeAppConfigApi::loadingRecord(2, gif, 200, 100), 2, false, 0, 0, 0},
        {"type -3", FakeAppConfigApi::loadingRecord(-3, gif, 200, 100), -3, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        api.setRecord(Setting::loading, c.record);
        // The counter runs on over all rows, so each row looks at the difference.
        size_t downloadsBefore = api.gifDownloads();
        auto screen = loadScreen();
        // Stops the test before the entry is used, and shows that the screen was told exactly
        // once.
        ASSERT_EQ(screen->applied.size(), 1u) << c.name;
        const auto& a = screen->applied[0];
        EXPECT_EQ(a.type, c.type) << c.name;
        EXPECT_EQ(a.image != nullptr, c.image) << c.name;
        EXPECT_EQ(a.halfHeight, c.halfHeight) << c.name;
        EXPECT_EQ(a.halfWidth, c.halfWidth) << c.name;
        EXPECT_TRUE(a.onMainThread) << c.name;
        if (a.image) {
            EXPECT_EQ(a.image->frameCount(), 2u) << c.name;
            // These are the sample's own measurements; the width and height in the record do not
            // resize the image.
            EXPECT_EQ(a.image->size(), (ui::Size{8, 6})) << c.name;
        }
        // Only the first screen naming the GIF downloads it.
        EXPECT_EQ(api.gifDownloads() - downloadsBefore, c.downloads) << c.name;
    }
    auto requests = platform.requests();
    ASSERT_FALSE(requests.empty());
    // The first request of the test must be the one for the settings, with the site id as the last
    // part of its path.
    EXPECT_EQ(requests.front().host, QVSite::Hosts::apiHost);
    EXPECT_EQ(requests.front().path, "/app/config/loading/10001");
    EXPECT_EQ(requests.front().method, "GET");
}

TEST_F(LoadingTest, TheGifIsKeptByItsUrlAndNeverFetchedAgain) {
    auto first = loadScreen();
    ASSERT_TRUE(first->applied[0].image);
    EXPECT_EQ(firstPixel(*first->applied[0].image), ui::Color::fromRGB(0xFF0000));
    // The raw bytes as served are what is stored, not the decoded frames, with the URL itself as
    // the key.
    EXPECT_EQ(defaults().bytes(FakeAppConfigApi::gifUrl()), bytesOf(FakeAppConfigApi::sampleGif()));

    // New contents at the same URL: the kept bytes still answer.
    defaults().reload();
    // These bytes cannot be decoded, so a second download would show as a missing image or a wrong
    // pixel.
    api.setGif("GIF89a but no longer a picture");
    auto second = loadScreen();
    ASSERT_TRUE(second->applied[0].image);
    EXPECT_EQ(firstPixel(*second->applied[0].image), ui::Color::fromRGB(0xFF0000));

    // A new run knows nothing in memory and reads the stored bytes again.
    renewService();
    auto third = loadScreen();
    ASSERT_TRUE(third->applied[0].image);
    EXPECT_EQ(firstPixel(*third->applied[0].image), ui::Color::fromRGB(0xFF0000));
    // Three screens and two services, but a single download.
    EXPECT_EQ(api.gifDownloads(), 1u);
}

TEST_F(LoadingTest, ScreensShareOneDecodedAnimationThatGoesWithTheLastOfThem) {
    auto first = loadScreen();
    auto second = loadScreen();
    ASSERT_TRUE(first->applied[0].image);
    // Compares the pointers, not the pictures: two equal but separately decoded animations would
    // fail.
    EXPECT_EQ(first->applied[0].image, second->applied[0].image) << "one copy of the frames for both screens";

    // A weak pointer watches the frames without keeping them alive. Each screen holds a shared
    // pointer in its applied entry, so both screens have to go before the frames can.
    std::weak_ptr<kits::AnimatedImage> frames = first->applied[0].image;
    first.reset();
    second.reset();
    // The blocks that handed it over may still be on their way out of the queue.
    EXPECT_TRUE(runUntil([&] { return frames.expired(); })) << "no screen shows it, so nothing keeps its frames";
    // The next screen decodes the kept bytes again, without a download.
    auto third = loadScreen();
    ASSERT_TRUE(third->applied[0].image);
    EXPECT_EQ(firstPixel(*third->applied[0].image), ui::Color::fromRGB(0xFF0000));
    // The first screen's download is still the only one, although the frames were decoded twice.
    EXPECT_EQ(api.gifDownloads(), 1u);
}

TEST_F(LoadingTest, CallsForOneUrlWhileItDownloadsShareOneDownload) {
    std::vector<QVSite::LoadingAnimation::GifData> results;
    auto collect = [&results](QVSite::LoadingAnimation::GifData bytes) { results.push_back(std::move(bytes)); };
    // The second call follows at once, before the main queue has run, so the first download cannot
    // have delivered its result yet.
    service().cachedGifData(FakeAppConfigApi::gifUrl(), collect);
    service().cachedGifData(FakeAppConfigApi::gifUrl(), collect);
    EXPECT_TRUE(results.empty());  // never before returning
    // Both callers must be answered, though only one request goes out; the callbacks write to a
    // local, so the test waits for the two of them.
    ASSERT_TRUE(runUntil([&] { return results.size() == 2; }));
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(*results[0], bytesOf(FakeAppConfigApi::sampleGif()));
    // One copy of the bytes serves both.
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(api.gifDownloads(), 1u);
}

TEST_F(LoadingTest, TheDownloadRunsOffTheMainThread) {
    // Lets the held request go however the test ends, so the server can stop.
    struct Release {
        std::promise<void> promise;
        bool done = false;
        void operator()() {
            // Setting a promise twice throws, and the destructor calls this again after the
            // explicit release further down; the flag turns that second call into nothing.
            if (!done) promise.set_value();
            done = true;
        }
        ~Release() { (*this)(); }
    } release;
    // A shared future can be copied into the route's handler, where a plain one could only be
    // moved.
    std::shared_future<void> released = release.promise.get_future().share();
    std::atomic<bool> arrived{false};
    const std::string gif = FakeAppConfigApi::sampleGif();
    platform.route(QVSite::Hosts::webHost, "GET", FakeAppConfigApi::gifPath(),
                   [&arrived, released, gif](const testsupport::CapturedRequest&, testsupport::FakeReply& reply) {
                       // Set before the wait, so the test knows that the request has reached the
                       // server and is being held there.
                       arrived = true;
                       released.wait();
                       reply.body = gif;
                       reply.contentType = "image/gif";
                   });
    auto screen = std::make_shared<RecordingScreen>();
    service().fetchLoadingConfig(screen);
    ASSERT_TRUE(runUntil([&] { return arrived.load(); }));

    // The server holds the GIF back, and the main queue still runs.
    bool ran = false;
    // If the download blocked the main thread, this block would not get its turn and the wait
    // below would fail.
    dispatch::async([&ran] { ran = true; });
    ASSERT_TRUE(runUntil([&] { return ran; }));
    // The screen is told nothing while the GIF is outstanding; type and image arrive together
    // after the release.
    EXPECT_TRUE(screen->applied.empty());

    release();
    ASSERT_TRUE(runUntil([&] { return !screen->applied.empty(); }));
    EXPECT_EQ(screen->applied[0].type, 1);
    EXPECT_TRUE(screen->applied[0].image);
    EXPECT_TRUE(screen->applied[0].onMainThread);
}

TEST_F(LoadingTest, AGifThatCannotBeHadGivesTypeOneWithoutAnImage) {
    struct Case {
        const char* name;
        std::string pic;
        // Without a value the GIF route is left as it was, and the status beside it is not used
        // either.
        std::optional<std::string> served;  // the GIF route's body, when the pic is the fixture's
        int status;
        bool stored;  // whether the bytes end up kept under the URL
        bool requested;
    };
    const std::string gif = FakeAppConfigApi::gifUrl();
    // Each row breaks one thing. The server error comes with a perfectly good GIF, so only the
    // status can rule it out, and the oversized body is a single byte above the cap. Bytes that
    // arrive whole with 200 are stored even if they are no picture, as the first row shows.
    // Addresses that are not http or https never lead to a request.
    const std::vector<Case> cases = {
        {"not a GIF (kept all the same)", gif, "<html>not a picture</html>", 200, true, true},
        {"server error", gif, FakeAppConfigApi::sampleGif(), 500, false, true},
        {"missing", "https://" + std::string(QVSite::Hosts::webHost) + "/static/app/loading/gone.gif", std::nullopt,
         404, false, true},
        {"over the size cap", gif, std::string(QVSite::LoadingAnimation::loadingGifMaxBytes + 1, 'G'), 200, false,
         true},
        {"ftp address", "ftp://" + std::string(QVSite::Hosts::webHost) + "/spinner.gif", std::nullopt, 0, false, false},
        {"local file", "file:///etc/passwd", std::nullopt, 0, false, false},
        {"empty", "", std::nullopt, 0, false, false},
        {"not an address", "spinner.gif", std::nullopt, 0, false, false},
    };
    for (const auto& c : cases) {
        // A new service has nothing in memory from the row before.
        renewService();
        // The first row leaves its bytes stored under the same URL as the second; if they stayed,
        // the second row would find them and send no request.
        defaults().remove(c.pic);
        if (c.served) api.setGif(*c.served, c.status);
        api.setRecord(Setting::loading, FakeAppConfigApi::loadingRecord(1, c.pic, 64, 32));
        size_t before = platform.requestCount();
        auto screen = loadScreen();
        ASSERT_EQ(screen->applied.size(), 1u) << c.name;
        EXPECT_EQ(screen->applied[0].type, 1) << c.name;
        EXPECT_FALSE(screen->applied[0].image) << c.name;
        // The half sizes still reach the screen when the image does not: width 64 and height 32
        // give 32 and 16.
        EXPECT_EQ(screen->applied[0].halfHeight, 16) << c.name;
        EXPECT_EQ(screen->applied[0].halfWidth, 32) << c.name;
        EXPECT_EQ(defaults().contains(c.pic), c.stored) << c.name;
        // The settings request, and the GIF's when it is an http(s) address.
        EXPECT_EQ(platform.requestCount() - before, c.requested ? 2u : 1u) << c.name;
    }
    // A failed download is tried again by the next screen, and then kept.
    api.setGif(FakeAppConfigApi::sampleGif());
    api.setRecord(Setting::loading, FakeAppConfigApi::loadingRecord(1, gif, 64, 32));
    // Anything stored under the URL from now on must come from the new download.
    defaults().remove(gif);
    auto screen = loadScreen();
    EXPECT_TRUE(screen->applied[0].image);
    EXPECT_TRUE(defaults().contains(gif));
}

TEST_F(LoadingTest, AFailedRequestFallsBackToTheProgressDisplayAndABodyWithoutJsonChangesNothing) {
    foundation::Console::Capture console;
    // A failed settings request still reaches the screen, as type 0 without an image and with zero
    // sizes, so the screen is not left waiting.
    api.setReply(Setting::loading, 502, "<html>bad gateway</html>", "text/html");
    auto failed = loadScreen();
    ASSERT_EQ(failed->applied.size(), 1u);
    EXPECT_EQ(failed->applied[0].type, 0);
    EXPECT_FALSE(failed->applied[0].image);
    EXPECT_EQ(failed->applied[0].halfHeight, 0);
    EXPECT_EQ(failed->applied[0].halfWidth, 0);
    EXPECT_TRUE(console.contains("result error "));

    // A successful reply that is not JSON reaches nobody.
    bool called = false;
    // The reply is built by hand and given straight to the handler; through a real request there
    // would be no event to wait for, since nobody is to be called.
    net::SimpleReply reply;
    reply.success = true;
    reply.status = 200;
    reply.text = "<html></html>";
    service().handleLoadingConfigReply(
        reply, [&called](int64_t, std::shared_ptr<kits::AnimatedImage>, double, double) { called = true; });
    // A callback queued by the handler would run only here; without draining the queue, the check
    // below would pass too early to mean anything.
    dispatch::MainQueue::shared().drain();
    EXPECT_FALSE(called);
}

TEST_F(LoadingTest, WithoutASiteIdTheScreenShowsNoIndicatorAndNothingIsSent) {
    writeInfoPlist("");
    foundation::Console::Capture console;
    auto screen = std::make_shared<RecordingScreen>();
    service().fetchLoadingConfig(screen);
    // Already set when the call returns, before the main queue has run. It comes through
    // setLoadingType, which is why applied stays empty below.
    EXPECT_EQ(screen->loadingType, -1);
    // Without a screen the call still prints its line, which makes the second of the two expected.
    service().fetchLoadingConfig();
    // Gives anything that was queued for the screen its chance to run before the test says there
    // was nothing.
    dispatch::MainQueue::shared().drain();
    EXPECT_TRUE(screen->applied.empty());
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"site id error ?", "site id error ?"}));
    EXPECT_EQ(started.urls(), std::vector<std::string>{});
}

TEST_F(LoadingTest, TheStartUpPrefetchFillsTheCacheForTheFirstScreen) {
    service().fetchLoadingConfig();
    // There is no screen to watch here, so the stored bytes are the sign that the prefetch has
    // finished.
    ASSERT_TRUE(runUntil([] { return defaults().contains(FakeAppConfigApi::gifUrl()); }));
    auto screen = loadScreen();
    EXPECT_TRUE(screen->applied[0].image);
    EXPECT_EQ(api.gifDownloads(), 1u);
    // The settings are asked for afresh with each call, once for the prefetch and once for the
    // screen; only the GIF comes from the cache.
    EXPECT_EQ(api.requestCount(Setting::loading), 2u);
}
