/*
 * Loads pages in real web views and checks what an app sees of them: events, progress, title, user
 * agent, history, pixels and processes. Most tests make a view, give it a recording delegate, load
 * a page and wait for "finish" before they look at anything. Pixel checks go through ui::snapshot
 * and pixelAt, which decodes the PNG with cairo. Process checks read /proc, so they depend on
 * Linux and on the names its kernel reports.
 */
#include <cairo.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "WebTestSupport.h"
#include "support/LoopbackPlatform.h"
#include "ui/controllers/Snapshot.h"
#include "ui/graphics/Color.h"
#include "web/WebsiteDataStore.h"

namespace {

using webtest::RecordingDelegate;
using webtest::WebTest;

class WebViewLoadTest : public WebTest {};

// Color channels from 0 to 255.
struct Pixel {
    int red, green, blue;
};

// A reading position in a PNG held in memory, for cairo's stream callback. It points at the
// caller's vector, which must outlive it.
struct PngReader {
    const std::vector<std::uint8_t>* bytes;
    size_t at = 0;
    static cairo_status_t read(void* closure, unsigned char* data, unsigned int length) {
        auto* self = static_cast<PngReader*>(closure);
        // Cairo expects the full length or an error, so a request past the end fails without a
        // partial copy. With 10 bytes and at = 8, asking for 4 is an error and asking for 2
        // succeeds.
        if (self->at + length > self->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::copy_n(self->bytes->data() + self->at, length, data);
        self->at += length;
        return CAIRO_STATUS_SUCCESS;
    }
};

// Decodes the whole image at each call and returns one pixel. x and y must lie inside the image,
// since they go straight into the address.
Pixel pixelAt(const std::vector<std::uint8_t>& png, int x, int y) {
    PngReader reader{&png};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(PngReader::read, &reader);
    // Cairo asks for a flush before a surface's pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Rows are stride bytes apart and a pixel takes four bytes, read as one native 32-bit number
    // with red, green and blue in its lower three bytes. 0xff00c000 therefore gives 0, 0xc0, 0.
    auto value = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    // The pixel data belongs to the surface, so the value is copied out before this.
    cairo_surface_destroy(surface);
    return {static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
            static_cast<int>(value & 0xff)};
}

TEST_F(WebViewLoadTest, APageLoadsThroughTheProxyWithStartCommitFinishInOrder) {
    auto view = makeWebView();
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setNavigationDelegate(delegate);
    std::vector<double> progress;
    // Added before the load so the first steps are seen. It writes to a local by reference, so the
    // vector is declared ahead of it.
    view->addProgressObserver([&](double value) { progress.push_back(value); });

    view->load(fixture->pageUrl("basic.html"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); })) << webtest::describe(*view, *delegate);

    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "commit", "finish"}));
    EXPECT_EQ(view->url(), fixture->pageUrl("basic.html"));
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(delegate->titlesAtFinish, (std::vector<std::string>{"Basic page"}));
    // The final 1.0 is waited for, since it need not have been reported by the time "finish" is.
    ASSERT_TRUE(waitFor([&] { return !progress.empty() && progress.back() == 1.0; }));
    // Progress must not fall back; repeated values are accepted.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(view->estimatedProgress(), 1.0);
    // The page came under its platform host name, through the proxy's tunnel.
    auto destinations = fixture->proxy().destinations();
    // A tunnel is asked for by host and port, so HTTPS to the platform host shows up with ":443".
    EXPECT_NE(std::find(destinations.begin(), destinations.end(), fixture->host() + ":443"), destinations.end());
}

// The engine passes a title on at its next rendering update, which may come after the load has
// finished; a screen that reads the title when the page has finished still finds it.
TEST_F(WebViewLoadTest, ThePagesTitleIsKnownWhenItsLoadFinishes) {
    struct Case {
        std::string name, html, title;
    };
    const std::vector<Case> cases = {
        {"titled-late.html", "<body><script>onload = () => { document.title = 'Named at load'; }</script></body>",
         "Named at load"},
        {"untitled.html", "<body>no title</body>", ""},
        {"titled.html", "<head><title>Named in the head</title></head><body></body>", "Named in the head"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page has to be served before the load, under the /pages/ path that pageUrl points
        // to.
        fixture->servePage("/pages/" + c.name, c.html);
        auto view = makeWebView();
        auto delegate = std::make_shared<RecordingDelegate>();
        view->setNavigationDelegate(delegate);
        view->load(fixture->pageUrl(c.name));
        ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); }));
        // Comparing the whole list also proves that the page finished exactly once. The untitled
        // page must record one empty title, not leave the list empty.
        EXPECT_EQ(delegate->titlesAtFinish, (std::vector<std::string>{c.title}));
        EXPECT_EQ(view->title(), c.title);
    }
}

TEST_F(WebViewLoadTest, TheUserAgentCarriesTheApplicationName) {
    auto view = makeWebView();
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setNavigationDelegate(delegate);
    // Set before the load, so that the page's own request already carries it.
    view->setApplicationNameForUserAgent("QVNativeNav/1.0 DivivivodIVOdez/1.4");
    view->load(fixture->pageUrl("basic.html"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); })) << webtest::describe(*view, *delegate);

    // The leading space is part of the check: the name must stand apart from the engine's own
    // agent text.
    const std::string suffix = " QVNativeNav/1.0 DivivivodIVOdez/1.4";
    auto agent = evaluate(*view, "navigator.userAgent");
    ASSERT_TRUE(agent.result);
    EXPECT_TRUE(agent.result->string().ends_with(suffix)) << agent.result->string();
    EXPECT_TRUE(agent.result->string().starts_with("Mozilla/5.0"));
    bool sent = false;
    for (const auto& request : fixture->platform().requests()) {
        // Each matching request overwrites the result, so the last one decides. A missing header
        // reads as empty and fails the suffix check.
        if (request.path == "/pages/basic.html") sent = request.header("User-Agent").value_or("").ends_with(suffix);
    }
    EXPECT_TRUE(sent);
}

TEST_F(WebViewLoadTest, GoingBackReturnsToTheEarlierPage) {
    auto view = makeWebView();
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setNavigationDelegate(delegate);
    EXPECT_FALSE(view->canGoBack());
    view->load(fixture->pageUrl("basic.html"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); })) << webtest::describe(*view, *delegate);
    // Without this the next wait would end at once on the first page's "finish".
    delegate->events.clear();
    view->load(fixture->pageUrl("target.html"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); }));
    ASSERT_TRUE(view->canGoBack());

    delegate->events.clear();
    view->goBack();
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); }));
    EXPECT_EQ(view->url(), fixture->pageUrl("basic.html"));
    // The actions are not cleared between loads, so the newest one, at the back, is the return to
    // the first page.
    EXPECT_EQ(delegate->actions.back().navigationType, web::NavigationType::backForward);
    ASSERT_TRUE(delegate->actions.back().targetFrame);
    EXPECT_TRUE(delegate->actions.back().targetFrame->isMainFrame);
}

TEST_F(WebViewLoadTest, ASnapshotShowsThePageAtTheViewsFrame) {
    auto container = ui::View::create({0, 0, 300, 200});
    container->setBackgroundColor(ui::Color(0, 0, 1, 1));
    // The view sits at (10, 20) in the container, so a page point lies that much further right and
    // down in the snapshot.
    auto view = makeWebView({10, 20, 200, 100});
    container->addSubview(view);
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setNavigationDelegate(delegate);
    view->load(fixture->pageUrl("basic.html"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); })) << webtest::describe(*view, *delegate);

    auto png = ui::snapshot(*container);
    ASSERT_FALSE(png.empty());
    // The page's green block at the page's top left, white page around it, the container's blue outside.
    Pixel block = pixelAt(png, 10 + 50, 20 + 30);
    // Page point (50, 30) is image point (60, 50), inside the green block. The next sample, page
    // point (150, 80), is beyond the block but still within the 200 x 100 view.
    EXPECT_EQ(block.red, 0);
    EXPECT_EQ(block.green, 0xc0);
    EXPECT_EQ(block.blue, 0);
    Pixel page = pixelAt(png, 10 + 150, 20 + 80);
    EXPECT_EQ(page.red, 255);
    EXPECT_EQ(page.green, 255);
    EXPECT_EQ(page.blue, 255);
    // (5, 5) is left of and above the view, so it shows the container.
    Pixel outside = pixelAt(png, 5, 5);
    EXPECT_EQ(outside.blue, 255);
    EXPECT_EQ(outside.red, 0);
}

// Drawing is done in software, so this process keeps the GL driver out: with a software
// driver that is about 50 MB. A page that asks for WebGL still gets it from its own process.
TEST_F(WebViewLoadTest, PagesAreDrawnWithoutAGlDriverInThisProcessAndStillGetWebGl) {
    auto view = makeWebView({0, 0, 200, 100});
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setNavigationDelegate(delegate);
    view->load(fixture->pageUrl("basic.html"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); })) << webtest::describe(*view, *delegate);
    // The view is drawn before the mappings are read, so a driver loaded for drawing would be
    // among them.
    ASSERT_FALSE(ui::snapshot(*view).empty());

    // The double negation turns the context object, or null, into a plain boolean the script can
    // answer with.
    auto webgl = evaluate(*view, "!!document.createElement('canvas').getContext('webgl')");
    ASSERT_TRUE(webgl.result) << (webgl.error ? webgl.error->description : "no answer");
    EXPECT_TRUE(webgl.result->boolean());

    // Lists the files mapped into this process alone; what the web process loads for WebGL does
    // not appear here.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::vector<std::string> gl;
    while (std::getline(maps, line)) {
        if (line.find("/dri/") != std::string::npos || line.find("libLLVM") != std::string::npos ||
            line.find("libgallium") != std::string::npos || line.find("libGLX_mesa") != std::string::npos)
            gl.push_back(line);
    }
    // front() is evaluated only when the check fails, and then there is a line to show.
    EXPECT_TRUE(gl.empty()) << "mapped: " << gl.front();
}

TEST_F(WebViewLoadTest, AResizedViewIsSnapshotAtItsNewSize) {
    auto view = makeWebView({0, 0, 120, 40});
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setNavigationDelegate(delegate);
    view->load(fixture->pageUrl("basic.html"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); })) << webtest::describe(*view, *delegate);
    // Resized after the load, with no second load. Both sampled points, (90, 50) and (200, 120),
    // lie outside the first 120 x 40 frame, so they show that the larger area was drawn.
    view->setFrame({0, 0, 240, 160});

    auto png = ui::snapshot(*view);
    // The block is 100 x 60 in page pixels whatever the view's size: green inside, white beyond.
    EXPECT_EQ(pixelAt(png, 90, 50).green, 0xc0);
    EXPECT_EQ(pixelAt(png, 90, 50).red, 0);
    EXPECT_EQ(pixelAt(png, 200, 120).red, 255);
}

// The web processes of this process that have started since `before` and still run.
std::set<pid_t> webProcessesSince(const std::set<pid_t>& before = {}) {
    std::set<pid_t> found;
    std::error_code error;
    // With the error code, a /proc that cannot be opened gives an empty walk instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        // Entries that are not processes have no such file, and a process may end during the walk;
        // either way the reads below fail and the entry is skipped.
        std::ifstream stat(entry.path() / "stat");
        pid_t pid = 0, parent = 0;
        std::string name;
        char state = 0;
        // "pid (name) state ppid ...": the engine's process names have no spaces.
        if (!(stat >> pid >> name >> state >> parent) || parent != getpid()) continue;
        // The kernel keeps 15 characters of a process name, so WebKitWebProcess is cut short
        // there; a prefix match does not depend on where.
        if (name.rfind("(WebKitWebProc", 0) == 0 && !before.count(pid)) found.insert(pid);
    }
    return found;
}

// The store starts a web process before any view asks for one; the next view made with the
// store takes it for its first page, and sees only that page's own navigation.
TEST_F(WebViewLoadTest, TheNextViewTakesTheWebProcessItsStoreStartedAhead) {
    // Web processes already running, from earlier tests for instance, are left out of the counts
    // below.
    const auto before = webProcessesSince();
    fixture->dataStore()->startWebProcess();
    std::set<pid_t> started;
    // The assignment keeps the very set that ended the wait, for comparison after the load.
    ASSERT_TRUE(waitFor([&] { return !(started = webProcessesSince(before)).empty(); }));

    auto view = makeWebView();
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setNavigationDelegate(delegate);
    view->load(fixture->pageUrl("basic.html"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); })) << webtest::describe(*view, *delegate);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "commit", "finish"}));
    EXPECT_EQ(delegate->actions.size(), 1u);
    // Equal sets mean that the load started no further process and that the one started ahead is
    // still running.
    EXPECT_EQ(webProcessesSince(before), started);
    // The first view has used up the waiting one, so the store has nothing left to hand out.
    EXPECT_EQ(fixture->dataStore()->takeWaitingView(), nullptr);

    // The view after it starts a process of its own, as views do.
    auto second = makeWebView();
    auto secondDelegate = std::make_shared<RecordingDelegate>();
    second->setNavigationDelegate(secondDelegate);
    second->load(fixture->pageUrl("basic.html"));
    ASSERT_TRUE(waitFor([&] { return secondDelegate->has("finish"); }));
    EXPECT_EQ(webProcessesSince(before).size(), started.size() + 1);
}

}  // namespace
