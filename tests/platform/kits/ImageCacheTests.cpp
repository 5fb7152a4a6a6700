/*
 * Fetches pictures through an ImageCache from a loopback server and checks decoding, errors,
 * sharing of downloads, eviction and delivery to image views. The fixture's fetch() turns the two
 * callbacks into a Result that a test polls with wait(), because outcomes arrive later on the main
 * queue. Tests that depend on timing hold the server's reply behind a Gate, arrange what should
 * happen meanwhile, then release it. Request counts taken from the platform tell a cache hit from
 * a new download.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "dispatch/MainQueue.h"
#include "kits/ImageCache.h"
#include "platform/kits/GifEncoder.h"
#include "support/IoWait.h"
#include "support/LoopbackPlatform.h"
#include "support/ScopedStartObserver.h"
#include "support/TemporaryHome.h"
#include "ui/views/ImageView.h"

using kits::ImageCache;

namespace {

const std::string kHost = "images.kits.example";

std::string bytesOf(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::string pngOf(ui::Color color, double width, double height) {
    return bytesOf(ui::Image::fromColor(color, {width, height})->pngData());
}

// Holds requests back until opened, so that several fetches are surely in flight together.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    // The flag is checked under the lock, so a release() that comes before the wait is not lost.
    // The gate never closes again, and later arrivals pass straight through.
    void wait() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return open; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
};

struct Result {
    std::shared_ptr<ui::Image> image;
    std::optional<std::string> error;
    bool onMainThread = false;
    // Either callback completes a result; until then both fields are empty.
    bool done() const { return image || error; }
};

struct ImageCacheTest : testing::Test {
    testsupport::TemporaryHome home;
    testsupport::LoopbackPlatform platform{{kHost}};
    Gate gate;
    int gatedArrivals = 0;  // main thread
    // Declared last and so destroyed first, while the gate, the platform and the temporary home
    // still exist.
    ImageCache cache;

    // Runs even when an ASSERT has left the test early, so a handler still blocked in wait() is
    // let go before the fixture's members are destroyed. Releasing a gate that is already open
    // does no harm.
    void TearDown() override { gate.release(); }

    static std::string url(const std::string& path, const std::string& scheme = "https") {
        return scheme + "://" + kHost + path;
    }
    void serve(const std::string& path, std::string body, int status = 200) {
        platform.reply(kHost, "GET", path, status, std::move(body));
    }
    void serveAfterGate(const std::string& path, std::string body) {
        platform.route(kHost, "GET", path,
                       [this, body](const testsupport::CapturedRequest&, testsupport::FakeReply& r) {
                           // Counted on the main queue, which also wakes a test waiting there.
                           dispatch::async([this] { ++gatedArrivals; });
                           // The arrival is queued before this blocks, so a test can wait for
                           // gatedArrivals and know that the request has reached the server while
                           // its reply is still held.
                           gate.wait();
                           r.body = body;
                       });
    }
    std::shared_ptr<Result> fetch(const std::string& address) {
        // Shared with both callbacks, so a late outcome still has somewhere to go after the test
        // has dropped its own pointer.
        auto result = std::make_shared<Result>();
        cache.fetch(
            address,
            [result](std::shared_ptr<ui::Image> image) {
                result->image = std::move(image);
                result->onMainThread = dispatch::MainQueue::shared().isMainThread();
            },
            [result](std::string error) {
                result->error = std::move(error);
                result->onMainThread = dispatch::MainQueue::shared().isMainThread();
            });
        return result;
    }
    bool wait(const std::function<bool()>& predicate) { return testsupport::waitFor(predicate); }
    // Compares the path alone. A query is not part of it, so "/c.png" and "/c.png?" are counted
    // together.
    std::size_t requestsFor(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& r : platform.requests()) n += r.path == path;
        return n;
    }
};

}  // namespace

TEST_F(ImageCacheTest, PicturesDecodeAndOtherBodiesFail) {
    const std::string png = pngOf(ui::Color::systemRed(), 3, 2);
    const std::string jpeg = bytesOf(ui::Image::fromColor(ui::Color::white(), {8, 5})->jpegData(0.9));
    const std::string gif =
        kits_test::encodeGif({6,
                              4,
                              kits_test::basicPalette(),
                              {kits_test::solidFrame(0, 0, 6, 4, 2), kits_test::solidFrame(0, 0, 6, 4, 1)},
                              {}});
    // The length is explicit because the literal holds zero bytes. The RIFF size field is 0x1a =
    // 26, which is the 30 bytes of the whole body less the 8 of the "RIFF" tag and the field
    // itself.
    const std::string webp = std::string("RIFF\x1a\0\0\0WEBPVP8 ", 16) + std::string(14, '\0');
    // Starts with the same PNG that succeeds in the first case, so its length is what makes it
    // fail.
    const std::string oversize = png + std::string(5 * 1024 * 1024, '\0');

    struct Case {
        std::string name;
        std::string body;
        int status;
        std::optional<ui::Size> size;      // success with this size in points
        // An empty string differs from no value here: it asks for a failure with some non-empty
        // text, without fixing the wording.
        std::optional<std::string> error;  // else this failure (or any text when empty)
    };
    // The first 20 bytes of the PNG still hold its 8-byte signature, and the damaged GIF still
    // begins with "GIF89a". Both are therefore recognised and then fail to decode, while the HTML
    // and the empty body match no signature and give kNotAnImage.
    const Case cases[] = {
        {"png", png, 200, ui::Size{3, 2}, {}},
        {"jpeg", jpeg, 200, ui::Size{8, 5}, {}},
        {"gif first frame", gif, 200, ui::Size{6, 4}, {}},
        {"not found", png, 404, {}, ""},
        {"server error", png, 500, {}, ""},
        {"html", "<html><body>hello</body></html>", 200, {}, ImageCache::kNotAnImage},
        {"empty body", "", 200, {}, ImageCache::kNotAnImage},
        {"damaged png", png.substr(0, 20), 200, {}, ImageCache::kUndecodable},
        {"damaged gif", "GIF89a" + std::string(40, '\x01'), 200, {}, ImageCache::kUndecodable},
        {"webp", webp, 200, {}, ImageCache::kWebpUnsupported},
        {"over five megabytes", oversize, 200, {}, ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // A path of its own for each case keeps one case's reply or cached picture from answering
        // another.
        const std::string path = "/case/" + std::to_string(i);
        serve(path, c.body, c.status);
        auto result = fetch(url(path));
        ASSERT_TRUE(wait([&] { return result->done(); })) << c.name;
        EXPECT_TRUE(result->onMainThread) << c.name;
        if (c.size) {
            ASSERT_TRUE(result->image) << c.name << ": " << result->error.value_or("");
            EXPECT_EQ(result->image->size(), *c.size) << c.name;
        } else {
            ASSERT_TRUE(result->error) << c.name;
            EXPECT_FALSE(result->image) << c.name;
            if (!c.error->empty()) {
                EXPECT_EQ(*result->error, *c.error) << c.name;
            }
            EXPECT_FALSE(result->error->empty()) << c.name;
            // A failure leaves no entry behind, so the cache does not answer for that address
            // afterwards.
            EXPECT_FALSE(cache.cachedImage(url(path))) << c.name;
        }
    }
}

TEST_F(ImageCacheTest, GifGivesItsFirstFramesPixels) {
    serve("/a.gif", kits_test::encodeGif({2,
                                          2,
                                          kits_test::basicPalette(),
                                          {kits_test::solidFrame(0, 0, 2, 2, 2), kits_test::solidFrame(0, 0, 2, 2, 1)},
                                          {}}));
    auto result = fetch(url("/a.gif"));
    ASSERT_TRUE(wait([&] { return result->done(); }));
    ASSERT_TRUE(result->image);
    // The first frame uses palette index 2, blue, and the second index 1, green. Opaque blue
    // therefore proves that the first frame was the one decoded.
    EXPECT_EQ(result->image->pixels()[0], 0xFF0000FFu);
}

TEST_F(ImageCacheTest, OnlyHttpAndHttpsAreFetchedAndFailureIsNeverImmediate) {
    // The path exists on the server, so the ftp address is refused for its scheme and not for a
    // missing picture; the http fetch at the end loads this same path.
    serve("/p.png", pngOf(ui::Color::white(), 1, 1));
    const std::pair<std::string, std::string> cases[] = {
        {"ftp://" + kHost + "/p.png", ImageCache::kUnsupportedUrl},
        {"file:///etc/passwd", ImageCache::kUnsupportedUrl},
        {"data:image/png;base64,AAAA", ImageCache::kUnsupportedUrl},
        {"javascript:alert(1)", ImageCache::kUnsupportedUrl},
        {"", ImageCache::kInvalidUrl},
        {"not a url", ImageCache::kInvalidUrl},
        {"/p.png", ImageCache::kInvalidUrl},
    };
    testsupport::ScopedStartObserver started;
    for (const auto& [address, error] : cases) {
        auto result = fetch(address);
        // Even an address that can be refused at once must not call back from inside fetch(), so a
        // caller can finish its own setup before either callback runs.
        EXPECT_FALSE(result->done()) << address;
        ASSERT_TRUE(wait([&] { return result->done(); })) << address;
        EXPECT_EQ(result->error, error) << address;
        EXPECT_TRUE(result->onMainThread) << address;
    }
    // Refused before the HTTP engine is asked for anything.
    EXPECT_EQ(started.urls(), std::vector<std::string>{});
    // This is also the baseline for the count of 1 after the http fetch below.
    EXPECT_EQ(platform.requestCount(), 0u);

    // Plain http is fetched like https.
    auto plain = fetch(url("/p.png", "http"));
    ASSERT_TRUE(wait([&] { return plain->done(); }));
    EXPECT_TRUE(plain->image);
    ASSERT_EQ(platform.requestCount(), 1u);
    EXPECT_EQ(platform.requests()[0].scheme, "http");
}

TEST_F(ImageCacheTest, ConcurrentFetchesOfOneUrlShareOneDownload) {
    serveAfterGate("/shared.png", pngOf(ui::Color::black(), 4, 4));
    auto first = fetch(url("/shared.png"));
    auto second = fetch(url("/shared.png"));
    // The first two fetches are made back to back, while the third starts when the server already
    // has the request. Both ways of joining a pending download are covered.
    ASSERT_TRUE(wait([&] { return gatedArrivals == 1; }));
    auto third = fetch(url("/shared.png"));
    gate.release();
    ASSERT_TRUE(wait([&] { return first->done() && second->done() && third->done(); }));
    ASSERT_TRUE(first->image);
    // These compare pointers, not pixels: all three callers must get the same Image object.
    EXPECT_EQ(first->image, second->image);
    EXPECT_EQ(first->image, third->image);
    EXPECT_EQ(requestsFor("/shared.png"), 1u);
}

TEST_F(ImageCacheTest, ACachedPictureIsServedWithoutAnotherRequestUntilTheCacheIsCleared) {
    serve("/c.png", pngOf(ui::Color::white(), 2, 2));
    auto first = fetch(url("/c.png"));
    ASSERT_TRUE(wait([&] { return first->done(); }));
    ASSERT_TRUE(first->image);
    EXPECT_EQ(cache.cachedImage(url("/c.png")), first->image);

    auto second = fetch(url("/c.png"));
    EXPECT_FALSE(second->done()) << "a hit is delivered through the main queue too";
    ASSERT_TRUE(wait([&] { return second->done(); }));
    EXPECT_EQ(second->image, first->image);
    EXPECT_TRUE(second->onMainThread);
    EXPECT_EQ(requestsFor("/c.png"), 1u);

    // The key is the URL text: another spelling is another entry.
    auto spelled = fetch(url("/c.png?"));
    ASSERT_TRUE(wait([&] { return spelled->done(); }));
    EXPECT_EQ(requestsFor("/c.png"), 2u);

    cache.clearMemoryCache();
    // The picture is still alive here, held by first and second, so clearing must forget pictures
    // that others own as well as the cache's own references. The next fetch has to download again.
    EXPECT_FALSE(cache.cachedImage(url("/c.png")));
    auto third = fetch(url("/c.png"));
    ASSERT_TRUE(wait([&] { return third->done(); }));
    EXPECT_TRUE(third->image);
    EXPECT_EQ(requestsFor("/c.png"), 3u);
}

TEST_F(ImageCacheTest, TheLeastRecentlyUsedPictureLeavesAFullCache) {
    // Room for two 10x10 pictures (400 bytes each), not three.
    ImageCache small({.memoryLimitBytes = 1000});
    for (const char* path : {"/1.png", "/2.png", "/3.png"}) serve(path, pngOf(ui::Color::white(), 10, 10));
    auto load = [&](const char* path) {
        bool done = false;
        // The callback does not keep the picture. One held here would still be found after its
        // eviction, as the next test shows, and would spoil the check on "/2.png". No error
        // callback is passed, so a failed load shows up as a failed wait.
        small.fetch(url(path), [&](std::shared_ptr<ui::Image>) { done = true; });
        ASSERT_TRUE(wait([&] { return done; })) << path;
    };
    load("/1.png");
    load("/2.png");
    EXPECT_TRUE(small.cachedImage(url("/1.png")));  // also makes 1 the most recently used
    // A third picture makes 1200 bytes against a limit of 1000, so one has to go. After the lookup
    // above the least recently used is "/2.png", although "/1.png" was loaded first.
    load("/3.png");
    EXPECT_TRUE(small.cachedImage(url("/1.png")));
    EXPECT_FALSE(small.cachedImage(url("/2.png")));
    EXPECT_TRUE(small.cachedImage(url("/3.png")));
}

TEST_F(ImageCacheTest, APictureAScreenStillShowsIsFoundBeyondTheBudgetAndGoesWithIt) {
    // Room for two 10x10 pictures (400 bytes each), not three.
    ImageCache small({.memoryLimitBytes = 1000});
    for (const char* path : {"/1.png", "/2.png", "/3.png", "/4.png"}) serve(path, pngOf(ui::Color::white(), 10, 10));
    auto load = [&](const char* path) {
        std::shared_ptr<ui::Image> got;
        small.fetch(url(path), [&](std::shared_ptr<ui::Image> image) { got = std::move(image); });
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this lambda
        // returns a picture.
        EXPECT_TRUE(wait([&] { return got != nullptr; })) << path;
        return got;
    };
    // Stands in for the screen: this pointer keeps the picture alive once the budget has no more
    // room for it.
    auto onScreen = load("/1.png");
    load("/2.png");
    load("/3.png");
    // Past the budget, but a screen holds it: the same picture, not a copy or a new download.
    EXPECT_EQ(small.cachedImage(url("/1.png")), onScreen);
    EXPECT_EQ(load("/1.png"), onScreen);
    EXPECT_EQ(requestsFor("/1.png"), 1u);

    // Off the screen and pushed out of the budget, it is let go.
    std::weak_ptr<ui::Image> released = onScreen;
    onScreen.reset();
    // Both loads are newer than the last use of "/1.png". Together the three would take 1200
    // bytes, so "/1.png" is the one pushed out, and with no owner left it must be destroyed.
    load("/3.png");
    load("/4.png");
    EXPECT_TRUE(wait([&] { return released.expired(); }));
    EXPECT_FALSE(small.cachedImage(url("/1.png")));
}

TEST_F(ImageCacheTest, AServerThatNeverAnswersTimesOut) {
    ImageCache impatient({.timeoutSeconds = 0.5});
    // The gate stays closed until the error has arrived, so the half-second timeout is what ends
    // this fetch.
    serveAfterGate("/slow.png", pngOf(ui::Color::white(), 1, 1));
    std::optional<std::string> error;
    impatient.fetch(
        url("/slow.png"), [](std::shared_ptr<ui::Image>) {}, [&](std::string e) { error = e; });
    ASSERT_TRUE(wait([&] { return error.has_value(); }));
    EXPECT_FALSE(error->empty());
    gate.release();
}

TEST_F(ImageCacheTest, SetImageShowsThePlaceholderAtOnceThenThePicture) {
    serve("/s.png", pngOf(ui::Color::systemRed(), 5, 5));
    auto placeholder = ui::Image::fromColor(ui::Color::gray());
    auto view = ui::ImageView::create({0, 0, 10, 10});
    cache.setImage(view, url("/s.png"), placeholder);
    // Checked with no wait in between: the placeholder is set inside setImage() itself, not
    // through the queue.
    EXPECT_EQ(view->image(), placeholder);
    ASSERT_TRUE(wait([&] { return view->image() != placeholder; }));
    EXPECT_EQ(view->image()->size(), (ui::Size{5, 5}));

    // A failure leaves the placeholder.
    cache.setImage(view, url("/missing.png"), placeholder);
    // No reply is set up for this path. The probe asks for the same address after setImage() did,
    // so its completion marks the point where the view's own failure can be expected, and the
    // drain runs what is still queued before the view is checked.
    auto probe = fetch(url("/missing.png"));
    ASSERT_TRUE(wait([&] { return probe->done(); }));
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(view->image(), placeholder);
}

TEST_F(ImageCacheTest, AStaleSetImageDoesNotOverwriteANewerOne) {
    serveAfterGate("/old.png", pngOf(ui::Color::systemRed(), 7, 7));
    serve("/new.png", pngOf(ui::Color::white(), 3, 3));
    auto view = ui::ImageView::create({0, 0, 10, 10});
    cache.setImage(view, url("/old.png"));
    // Makes sure that the old download is really in flight before the newer call replaces it. The
    // sizes, 7x7 and 3x3, tell the two pictures apart below.
    ASSERT_TRUE(wait([&] { return gatedArrivals == 1; }));
    cache.setImage(view, url("/new.png"));
    EXPECT_FALSE(view->image()) << "no placeholder clears the view";
    ASSERT_TRUE(wait([&] { return view->image() != nullptr; }));
    EXPECT_EQ(view->image()->size(), (ui::Size{3, 3}));

    // The old picture arrives later; its waiter runs before this probe's.
    auto probe = fetch(url("/old.png"));
    gate.release();
    ASSERT_TRUE(wait([&] { return probe->done(); }));
    ASSERT_TRUE(probe->image);
    // The old picture has loaded, as the probe shows, yet the view keeps the newer one: a view
    // takes the result of its latest setImage() call.
    EXPECT_EQ(view->image()->size(), (ui::Size{3, 3}));
}

TEST_F(ImageCacheTest, AViewReleasedBeforeItsPictureArrivesIsLeftAlone) {
    serveAfterGate("/late.png", pngOf(ui::Color::white(), 2, 2));
    auto view = ui::ImageView::create({0, 0, 10, 10});
    std::weak_ptr<ui::ImageView> weak = view;
    cache.setImage(view, url("/late.png"));
    view.reset();
    EXPECT_TRUE(weak.expired()) << "the cache holds the view weakly";
    // Asks for the same address while the gate is closed. When this probe completes, the picture
    // has arrived with the view already gone.
    auto probe = fetch(url("/late.png"));
    gate.release();
    ASSERT_TRUE(wait([&] { return probe->done(); }));
    EXPECT_TRUE(probe->image);
}

TEST(ImageCacheSniffTest, SignaturesAreRecognised) {
    using F = ImageCache::ImageFormat;
    // Lengths are given where a literal holds zero bytes, which would otherwise cut the string
    // short. The WAVE row shows that "RIFF" alone does not make a WebP, since the tag at bytes 8
    // to 11 must match too, and the four-byte "\x89PNG" shows that a partial PNG signature is not
    // enough.
    const std::pair<std::string, F> cases[] = {
        {std::string("\x89PNG\r\n\x1a\n", 8), F::png},
        {"\xff\xd8\xff\xe0", F::jpeg},
        {"GIF87a", F::gif},
        {"GIF89a", F::gif},
        {std::string("RIFF\0\0\0\0WEBP", 12), F::webp},
        {std::string("RIFF\0\0\0\0WAVE", 12), F::none},
        {"\x89PNG", F::none},
        {"<svg/>", F::none},
        {"", F::none},
    };
    for (const auto& [bytes, format] : cases) {
        EXPECT_EQ(ImageCache::sniffFormat({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}), format)
            << bytes;
    }
}

TEST(ImageCacheSharedTest, OneCacheForTheProcess) { EXPECT_EQ(&ImageCache::shared(), &ImageCache::shared()); }
