#include <cairo.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "foundation/NotificationCenter.h"
#include "platform/web/WebTestSupport.h"
#include "ui/controllers/Application.h"
#include "ui/controls/Button.h"
#include "ui/graphics/Color.h"
#include "kits/RefreshHeader.h"
#include "ui/controls/LongPressGestureRecognizer.h"
#include "ui/controls/PanGestureRecognizer.h"
#include "ui/controls/TapGestureRecognizer.h"
#include "ui/views/ScrollView.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/Snapshot.h"
#include "ui/controls/TextField.h"
#include "ui/controllers/Window.h"
#include "web/DesktopWindow.h"

// Last: X11's headers define short macros (None, Bool, Status).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace {

struct Rgb {
    int red, green, blue;
    bool near(const Rgb& other) const {
        return std::abs(red - other.red) <= 2 && std::abs(green - other.green) <= 2 && std::abs(blue - other.blue) <= 2;
    }
};

struct PngReader {
    const std::vector<std::uint8_t>* bytes;
    size_t at = 0;
    static cairo_status_t read(void* closure, unsigned char* data, unsigned int length) {
        auto* self = static_cast<PngReader*>(closure);
        if (self->at + length > self->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::copy_n(self->bytes->data() + self->at, length, data);
        self->at += length;
        return CAIRO_STATUS_SUCCESS;
    }
};

// The page under test records where the last click landed, and the last key, in its title.
const char* kPage =
    "<!doctype html><html><head><title>none</title></head>"
    "<body style='margin:0;background:rgb(0,0,255)'>"
    "<script>document.addEventListener('click', function (e) {"
    "  document.title = 'clicked ' + e.clientX + ',' + e.clientY; });"
    "document.addEventListener('keydown', function (e) { document.title = 'key ' + e.key; });"
    "</script></body></html>";

// The window is driven through the X server as a person's mouse and keyboard would
// (XTest), on a connection of the test's own, and read back from the server's pixels.
class DesktopWindowTest : public webtest::WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor)) << "the X server has no XTest";
        ui::Application::shared().reset();
        ui::Screen::main().reset();
        buildScreen();
    }
    void TearDown() override {
        desktop.reset();
        window.reset();
        ui::Application::shared().reset();
        if (display) XCloseDisplay(display);
        WebTest::TearDown();
    }

    // A phone screen: a red bar, a page with a yellow badge over it, a text field,
    // an area that follows drags, and a tab.
    void buildScreen() {
        window = ui::Window::create();
        window->setBackgroundColor(ui::Color::white());
        auto bar = ui::View::create({0, 0, 375, 60});
        bar->setBackgroundColor(ui::Color(1, 0, 0));
        window->addSubview(bar);
        fixture->servePage("/desktop.html", kPage);
        page = makeWebView({0, 60, 375, 300});
        window->addSubview(page);
        auto badge = ui::View::create({300, 70, 40, 40});
        badge->setBackgroundColor(ui::Color(1, 1, 0));
        window->addSubview(badge);
        field = std::make_shared<ui::TextField>(ui::Rect{20, 380, 335, 40});
        field->setPlaceholder("名字");
        window->addSubview(field);
        auto area = ui::View::create({0, 430, 375, 170});
        area->setBackgroundColor(ui::Color(0, 0.5, 0));
        area->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([this](ui::GestureRecognizer& g) {
            if (g.state() == ui::GestureState::Ended) dragged = static_cast<ui::PanGestureRecognizer&>(g).translation();
        }));
        window->addSubview(area);
        auto tab = ui::Button::create({0, 607, 187, 60});
        tab->setTitle("首页");
        tab->setTitleColor(ui::Color::black());
        tab->addTarget([this](ui::Control&) { ++tabTaps; }, ui::ControlEventTouchUpInside);
        window->addSubview(tab);
        window->makeKeyAndVisible();
    }

    void show() {
        auto delegate = std::make_shared<webtest::RecordingDelegate>();
        page->setNavigationDelegate(delegate);
        page->load("https://" + fixture->host() + "/desktop.html");
        ASSERT_TRUE(waitFor([&] { return delegate->has("finish"); }));
        desktop = std::make_unique<web::DesktopWindow>("QVSite");
        ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(desktop->widget()) && desktop->framesDrawn() > 0; }));
        xid = GDK_WINDOW_XID(gtk_widget_get_window(desktop->widget()));
        // What a window manager does for the window a person works in.
        XSetInputFocus(display, xid, RevertToParent, CurrentTime);
        XSync(display, False);
        // The page paints itself once its widget is on screen.
        ASSERT_TRUE(waitFor([&] { return pixel(187, 200).near({0, 0, 255}); })) << "the page is not on screen";
    }

    Rgb pixel(int x, int y) {
        XImage* image = XGetImage(display, xid, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return {-1, -1, -1};
        unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff)};
    }

    // Whether the window shows `want` at x, y once a repaint in progress has reached the screen.
    testing::AssertionResult shows(int x, int y, Rgb want) {
        Rgb last{};
        if (waitFor([&] { return (last = pixel(x, y)).near(want); })) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "at " << x << "," << y << " the window shows " << last.red << "," << last.green << "," << last.blue;
    }

    ui::Point origin() {
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(desktop->widget()), &x, &y);
        return {double(x), double(y)};
    }

    void moveTo(ui::Point point) {
        auto o = origin();
        XTestFakeMotionEvent(display, -1, int(o.x + point.x), int(o.y + point.y), CurrentTime);
        XFlush(display);
    }

    void click(ui::Point point) {
        moveTo(point);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }

    void press(KeySym key) {
        KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
    }

    Display* display = nullptr;
    Window xid = 0;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<web::WebView> page;
    std::shared_ptr<ui::TextField> field;
    std::unique_ptr<web::DesktopWindow> desktop;
    int tabTaps = 0;
    std::optional<ui::Point> dragged;
};

TEST_F(DesktopWindowTest, TheScreenShowsTheViewsPixelsWithThePageAtItsFrame) {
    show();
    ASSERT_FALSE(HasFatalFailure());
    auto png = ui::snapshot(*window, 1);
    PngReader reader{&png};
    cairo_surface_t* expected = cairo_image_surface_create_from_png_stream(PngReader::read, &reader);
    ASSERT_EQ(cairo_image_surface_get_width(expected), 375);
    XImage* shown = XGetImage(display, xid, 0, 0, 375, 667, AllPlanes, ZPixmap);
    ASSERT_NE(shown, nullptr);
    const unsigned char* data = cairo_image_surface_get_data(expected);
    const int stride = cairo_image_surface_get_stride(expected);
    int differing = 0;
    for (int y = 0; y < 667; ++y) {
        for (int x = 0; x < 375; ++x) {
            // The page's own pixels come from the engine, not from the view tree.
            if (y >= 60 && y < 360 && !(x >= 300 && x < 340 && y >= 70 && y < 110)) continue;
            auto value = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
            Rgb want{int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff)};
            unsigned long got = XGetPixel(shown, x, y);
            if (!want.near({int((got >> 16) & 0xff), int((got >> 8) & 0xff), int(got & 0xff)})) ++differing;
        }
    }
    XDestroyImage(shown);
    cairo_surface_destroy(expected);
    EXPECT_EQ(differing, 0);
    // The page shows at its frame, and the badge drawn over it stays on top.
    EXPECT_TRUE(shows(187, 65, {0, 0, 255}));
    EXPECT_TRUE(shows(187, 59, {255, 0, 0}));
    EXPECT_TRUE(shows(320, 90, {255, 255, 0}));
}

TEST_F(DesktopWindowTest, AClickOnTheTabTapsItAndAClickOnThePageReachesThePage) {
    show();
    ASSERT_FALSE(HasFatalFailure());
    click({90, 637});
    ASSERT_TRUE(waitFor([&] { return tabTaps == 1; }));
    click({100, 110});
    ASSERT_TRUE(waitFor([&] { return page->title() == "clicked 100,50"; })) << page->title();
    // The clicked page takes the keys.
    press(XK_x);
    ASSERT_TRUE(waitFor([&] { return page->title() == "key x"; })) << page->title();
    EXPECT_EQ(tabTaps, 1);
}

// A link in a frame from another origin can send the whole page elsewhere when a person taps
// it; the app decides on that as on any navigation of the page itself.
TEST_F(DesktopWindowTest, ATappedLinkInAForeignFrameThatLeavesTheWholePageIsTheMainFramesNavigation) {
    show();
    ASSERT_FALSE(HasFatalFailure());
    const std::string target = fixture->pageUrl("target.html?top");
    fixture->servePage("/top-link.html", "<body style='margin:0'><a href='" + target +
                                             "' target='_top' style='display:block;height:300px;"
                                             "background:rgb(0,255,0)'>whole page</a></body>");
    auto delegate = std::make_shared<webtest::RecordingDelegate>();
    // The page stays, so that only the decision is looked at.
    delegate->policy = [&](const web::NavigationAction& action, std::shared_ptr<web::PolicyDecision> decision) {
        if (action.url == target)
            decision->cancel();
        else
            decision->allow();
    };
    page->setNavigationDelegate(delegate);
    page->loadHTMLString("<body style='margin:0'><iframe src='https://" + fixture->host() +
                             "/top-link.html' style='border:0;width:375px;height:300px'></iframe></body>",
                         std::string("https://") + loopback::mobileHost + "/");
    ASSERT_TRUE(shows(187, 200, {0, 255, 0}));
    click({187, 200});
    ASSERT_TRUE(waitFor([&] { return delegate->actionFor(target) != nullptr; }));
    const auto* action = delegate->actionFor(target);
    ASSERT_TRUE(action->targetFrame);
    EXPECT_TRUE(action->targetFrame->isMainFrame);
}

TEST_F(DesktopWindowTest, KeysTypeIntoTheFocusedFieldAndADragPans) {
    show();
    ASSERT_FALSE(HasFatalFailure());
    click({180, 400});
    ASSERT_TRUE(waitFor([&] { return field->isFirstResponder(); }));
    press(XK_a);
    press(XK_b);
    press(XK_BackSpace);
    press(XK_c);
    ASSERT_TRUE(waitFor([&] { return field->text() == "ac"; })) << field->text();

    moveTo({100, 500});
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    for (int step = 1; step <= 6; ++step) moveTo({100.0 + step * 20, 500.0 - step * 5});
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(waitFor([&] { return dragged.has_value(); }));
    EXPECT_DOUBLE_EQ(dragged->x, 120);
    EXPECT_DOUBLE_EQ(dragged->y, -30);
    EXPECT_EQ(tabTaps, 0);
}

TEST_F(DesktopWindowTest, ClosingTheWindowCallsTheCloseHandler) {
    show();
    ASSERT_FALSE(HasFatalFailure());
    bool closed = false;
    desktop->setCloseHandler([&] { closed = true; });
    // As a window manager asks a window to close.
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = xid;
    message.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, xid, False, NoEventMask, &message);
    XFlush(display);
    ASSERT_TRUE(waitFor([&] { return closed; }));
    // The page goes back offscreen with the window and keeps working.
    desktop.reset();
    EXPECT_FALSE(page->isShownInDesktop());
    EXPECT_TRUE(page->updateSnapshot());
}

TEST_F(DesktopWindowTest, LeavingTheScreenIsTheBackgroundAndComingBackMakesTheAppActive) {
    show();
    ASSERT_FALSE(HasFatalFailure());
    auto& application = ui::Application::shared();
    std::vector<std::string> posted;
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto token = center.addObserver("", [&](const foundation::Notification& notification) {
        if (notification.name.starts_with("Application")) posted.push_back(notification.name);
    });
    // A window manager takes the window off the screen (iconified or on another desktop), then back.
    XUnmapWindow(display, xid);
    XFlush(display);
    ASSERT_TRUE(waitFor([&] { return application.applicationState() == ui::ApplicationState::Background; }));
    XMapWindow(display, xid);
    XFlush(display);
    ASSERT_TRUE(waitFor([&] { return application.applicationState() == ui::ApplicationState::Active; }));
    EXPECT_EQ(posted,
              (std::vector<std::string>{
                  ui::Application::willResignActiveNotification, ui::Application::didEnterBackgroundNotification,
                  ui::Application::willEnterForegroundNotification, ui::Application::didBecomeActiveNotification}));

    // The app's own closing of the window on the way out is no move to the background.
    posted.clear();
    desktop.reset();
    gdk_display_sync(gdk_display_get_default());
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    center.removeObserver(token);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(application.applicationState(), ui::ApplicationState::Active);
}

// A person holds the button down on a view that answers a long press (a room card, to
// delete the room): past the half second the press begins, and letting go ends it
// without a tap.
TEST_F(DesktopWindowTest, AButtonHeldDownIsALongPressAndNoTap) {
    auto card = ui::View::create({0, 430, 375, 170});
    card->setBackgroundColor(ui::Color(0, 0, 1));
    std::vector<ui::GestureState> presses;
    int taps = 0;
    card->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>(
        [&](ui::GestureRecognizer& g) { presses.push_back(g.state()); }));
    card->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++taps; }));
    window->addSubview(card);
    show();
    ASSERT_FALSE(HasFatalFailure());
    moveTo({187, 500});
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    const bool began = waitFor([&] { return !presses.empty(); });
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(waitFor([&] { return presses.size() >= 2 || taps > 0; }));
    EXPECT_TRUE(began) << "the held button never began a long press";
    EXPECT_EQ(presses, (std::vector<ui::GestureState>{ui::GestureState::Began, ui::GestureState::Ended}));
    EXPECT_EQ(taps, 0);
}

// A person drags a list that refreshes (the room list) down past its header and lets go.
TEST_F(DesktopWindowTest, DraggingAListDownPastItsHeaderRefreshesIt) {
    auto list = ui::ScrollView::create({0, 430, 375, 170});
    list->setBackgroundColor(ui::Color(0, 0, 1));
    list->setContentSize({375, 600});
    int refreshes = 0;
    auto header = kits::RefreshHeader::create([&] { ++refreshes; });
    header->attachTo(list);
    window->addSubview(list);
    show();
    ASSERT_FALSE(HasFatalFailure());
    moveTo({187, 440});
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    for (int step = 1; step <= 6; ++step) moveTo({187, 440.0 + step * 25});
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    EXPECT_TRUE(waitFor([&] { return refreshes == 1; })) << "the list was dragged down without refreshing";
    EXPECT_TRUE(header->isRefreshing());
}

// A person drags sideways over a list that scrolls up and down inside pages that turn
// sideways (the chat page of the watching screen): the pages turn.
TEST_F(DesktopWindowTest, ASidewaysDragOverAnUpAndDownListTurnsThePagesAroundIt) {
    auto pages = ui::ScrollView::create({0, 430, 375, 170});
    pages->setPagingEnabled(true);
    pages->setContentSize({750, 170});
    auto list = ui::ScrollView::create({0, 0, 375, 170});
    list->setBackgroundColor(ui::Color(0, 0, 1));
    list->setContentSize({375, 600});
    pages->addSubview(list);
    window->addSubview(pages);
    show();
    ASSERT_FALSE(HasFatalFailure());
    moveTo({300, 500});
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    for (int step = 1; step <= 6; ++step) moveTo({300.0 - step * 35, 500});
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    EXPECT_TRUE(waitFor([&] { return pages->contentOffset().x == 375; }))
        << "the pages stayed at " << pages->contentOffset().x;
    EXPECT_EQ(list->contentOffset().y, 0);
}

}  // namespace
