/*
 * Keeps one GTK window in step with the ui layer: pages are live widgets in a fixed container, and
 * the views are painted on a drawing area above them. A timer calls refresh, which places the
 * pages and queues a draw; the draw then renders the shown ui windows back to front. Input arrives
 * through a process-wide GDK event handler, which forwards pointer events to a page or turns them
 * into taps, drags, scrolls and long presses on views. The press picks the owner, and owner_ with
 * its weak pointers carries that choice to the release. Map and iconify events meet in
 * followScreen, which sets the application's state.
 */
#include "web/DesktopWindow.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>

#include "ui/controllers/Application.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/Window.h"
#include "ui/controls/Keyboard.h"
#include "ui/controls/LongPressGestureRecognizer.h"
#include "ui/controls/PanGestureRecognizer.h"
#include "ui/graphics/Painter.h"
#include "ui/views/PullControl.h"
#include "ui/views/ScrollView.h"
#include "web/WebView.h"

namespace web {

namespace {

// About thirty pictures a second: smooth enough for toasts and animations.
constexpr unsigned kTickMilliseconds = 33;
// A finger that moves less than this between down and up taps; more drags.
constexpr double kDragDistance = 8;
// How far one step of the mouse wheel scrolls.
constexpr double kWheelStep = 40;

// The window whose onEvent is installed with GDK. The destructor compares against it, so
// destroying an older window leaves a newer one's handler in place.
DesktopWindow* current = nullptr;

// GTK's own delivery, which the window's handler replaces while it is shown.
void deliverAsGtkDoes(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

// Alpha 0.01 still counts as shown, 0.005 does not. Drawing, hit testing and page placement share
// this test for windows, so they agree on which ones exist.
bool isShown(const ui::View& view) { return !view.isHidden() && view.alpha() >= 0.01; }

// Goes depth first, and a view that is not shown cuts off its whole subtree: a page inside a
// hidden container is not found, and placeWebViews then sends it back offscreen. Alpha is tested
// view by view, not multiplied down the tree.
void collectWebViews(const std::shared_ptr<ui::View>& view, std::vector<std::shared_ptr<WebView>>& found) {
    if (!isShown(*view)) return;
    if (auto page = std::dynamic_pointer_cast<WebView>(view)) found.push_back(page);
    for (const auto& subview : view->subviews()) collectWebViews(subview, found);
}

// The search starts at the view itself. A null view gives null, so a miss from viewAt can be
// passed in directly.
std::shared_ptr<WebView> pageOf(std::shared_ptr<ui::View> view) {
    for (; view; view = view->superview()) {
        if (auto page = std::dynamic_pointer_cast<WebView>(view)) return page;
    }
    return nullptr;
}

// A point of the desktop window in the coordinates of the window `view` is in.
ui::Point inWindowOf(const std::shared_ptr<ui::View>& view, ui::Point point) {
    // Subtracts the root's origin: with a window at (0, 20), the desktop point (10, 50) becomes
    // (10, 30).
    auto root = view->rootView();
    return {point.x - root->frame().x(), point.y - root->frame().y()};
}

// The nearest scroll view around `view` that can move along the main axis of `direction`:
// a sideways drag over a list that only scrolls up and down turns the pages around it.
// A list that refreshes moves down however short its content is.
std::shared_ptr<ui::ScrollView> scrollViewAlong(std::shared_ptr<ui::View> view, ui::Point direction) {
    // The comparison is strict, so an exact diagonal such as (5, 5) counts as vertical.
    const bool sideways = std::fabs(direction.x) > std::fabs(direction.y);
    for (; view; view = view->superview()) {
        auto scrollView = std::dynamic_pointer_cast<ui::ScrollView>(view);
        // The loop still steps to the superview here, so a disabled scroll view is passed over and
        // one further out can take the movement.
        if (!scrollView || !scrollView->isScrollEnabled()) continue;
        const ui::Point min = scrollView->minimumContentOffset();
        const ui::Point max = scrollView->maximumContentOffset();
        // Content that fits has equal minimum and maximum offsets, and then moves only if it
        // bounces on this axis or, vertically, has a pull control.
        const bool moves =
            sideways ? max.x > min.x || scrollView->alwaysBounceHorizontal()
                     : max.y > min.y || scrollView->alwaysBounceVertical() || scrollView->pullControl() != nullptr;
        if (moves) return scrollView;
    }
    return nullptr;
}

}  // namespace

// Builds the widget tree and connects its signals before anything is shown, so the first realize,
// map and draw already reach the handlers.
DesktopWindow::DesktopWindow(const std::string& title) {
    const ui::Size size = ui::Screen::main().bounds().size;
    const int width = std::max(1, static_cast<int>(std::lround(size.width)));
    const int height = std::max(1, static_cast<int>(std::lround(size.height)));

    toplevel_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(toplevel_), title.c_str());
    // A window that cannot be resized takes its size from its content's request, so these requests
    // fix the size on screen.
    gtk_widget_set_size_request(toplevel_, width, height);
    gtk_window_set_resizable(GTK_WINDOW(toplevel_), FALSE);

    // The pages' widgets at the bottom, the drawing of the views over them.
    GtkWidget* overlay = gtk_overlay_new();
    fixed_ = gtk_fixed_new();
    gtk_widget_set_size_request(fixed_, width, height);
    canvas_ = gtk_drawing_area_new();
    gtk_widget_set_size_request(canvas_, width, height);
    gtk_widget_set_can_focus(canvas_, TRUE);
    gtk_container_add(GTK_CONTAINER(overlay), fixed_);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), canvas_);
    // The pointer finds the pages through the drawing; which events go where is decided in onEvent.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), canvas_, TRUE);
    gtk_container_add(GTK_CONTAINER(toplevel_), overlay);

    g_signal_connect(fixed_, "draw", G_CALLBACK(onDrawBackground), this);
    g_signal_connect(canvas_, "draw", G_CALLBACK(onDraw), this);
    // Connected to run after GTK's own realize handling, because the input shape needs the
    // canvas's GdkWindow to exist.
    g_signal_connect_after(canvas_, "realize", G_CALLBACK(onCanvasRealized), nullptr);
    g_signal_connect(toplevel_, "delete-event", G_CALLBACK(onDelete), this);
    g_signal_connect(toplevel_, "map-event", G_CALLBACK(onMapChange), this);
    g_signal_connect(toplevel_, "unmap-event", G_CALLBACK(onMapChange), this);
    g_signal_connect(toplevel_, "window-state-event", G_CALLBACK(onWindowState), this);

    current = this;
    // This replaces GTK's handler for the whole process, so events of other GTK windows pass
    // through onEvent too and have to be handed on from there.
    gdk_event_handler_set(onEvent, this, nullptr);
    placeWebViews();
    gtk_widget_show_all(toplevel_);
    // Focus on the canvas rather than on a page makes handleKey treat keys as typing for the
    // views.
    gtk_widget_grab_focus(canvas_);
    tick_ = g_timeout_add(kTickMilliseconds, onTick, this);
}

DesktopWindow::~DesktopWindow() {
    // The timer and the toplevel's signals go first, so that neither can call back into this
    // object while it is being taken apart.
    g_source_remove(tick_);
    g_signal_handlers_disconnect_by_data(toplevel_, this);
    if (current == this) {
        gdk_event_handler_set(deliverAsGtkDoes, nullptr, nullptr);
        current = nullptr;
    }
    // Pages leave before the toplevel is destroyed, since destroying a GTK container also destroys
    // the widgets still inside it. A page that has already been freed is skipped.
    for (const auto& weak : shownWebViews_) {
        if (auto page = weak.lock()) page->returnOffscreen();
    }
    gtk_widget_destroy(toplevel_);
}

void DesktopWindow::refresh() {
    placeWebViews();
    // This only marks the canvas as needing a draw; onDraw runs later from the main loop.
    gtk_widget_queue_draw(canvas_);
}

int DesktopWindow::onTick(void* data) {
    static_cast<DesktopWindow*>(data)->refresh();
    return G_SOURCE_CONTINUE;
}

int DesktopWindow::onDelete(GtkWidget*, GdkEvent*, void* data) {
    auto* self = static_cast<DesktopWindow*>(data);
    if (self->closeHandler_) self->closeHandler_();
    // TRUE stops GTK's default answer to a close request, which would destroy the toplevel while
    // this object still uses it.
    return TRUE;
}

std::vector<std::shared_ptr<ui::Window>> DesktopWindow::shownWindows() {
    std::vector<std::shared_ptr<ui::Window>> windows;
    for (const auto& window : ui::Application::shared().windows()) {
        if (isShown(*window)) windows.push_back(window);
    }
    // Stable, so windows of equal level keep the application's order: levels 0, 2, 0 come out as
    // first, third, second.
    std::stable_sort(windows.begin(), windows.end(),
                     [](const auto& a, const auto& b) { return a->windowLevel() < b->windowLevel(); });
    return windows;
}

// Compares the pages shown now with those of the last pass: the ones that dropped out go back
// offscreen, and the rest are placed again even if they have not moved.
void DesktopWindow::placeWebViews() {
    std::vector<std::shared_ptr<WebView>> pages;
    for (const auto& window : shownWindows()) {
        // Layout has to run first, because the page frames read below depend on it.
        window->layoutIfNeeded();
        collectWebViews(window, pages);
    }
    for (const auto& weak : shownWebViews_) {
        auto page = weak.lock();
        if (page && std::find(pages.begin(), pages.end(), page) == pages.end()) page->returnOffscreen();
    }
    shownWebViews_.clear();
    for (const auto& page : pages) {
        ui::Rect frame = page->convertRectTo(page->bounds(), nullptr);
        // The converted frame is relative to the page's window, so that window's origin is added:
        // a page at (0, 44) in a window at (0, 20) lands at (0, 64).
        if (auto root = page->rootView()) frame.origin = {frame.x() + root->frame().x(), frame.y() + root->frame().y()};
        page->showInDesktop(fixed_, static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y())));
        shownWebViews_.push_back(page);
    }
}

void DesktopWindow::onCanvasRealized(GtkWidget* canvas, void*) {
    // The drawing's own window takes no pointer at all, so that GTK finds a page's widget under it.
    cairo_region_t* nowhere = cairo_region_create();
    gdk_window_input_shape_combine_region(gtk_widget_get_window(canvas), nowhere, 0, 0);
    cairo_region_destroy(nowhere);
}

// Paints the white that shows where neither a page nor a view covers the window. Returning FALSE
// lets GTK go on to draw the page widgets inside the container.
int DesktopWindow::onDrawBackground(GtkWidget*, cairo_t* cr, void*) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    return FALSE;
}

int DesktopWindow::onDraw(GtkWidget* widget, cairo_t* cr, void* data) {
    auto* self = static_cast<DesktopWindow*>(data);
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    // Drawn apart first, so that a page's clear place lets its widget through.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* views = cairo_create(surface);
    ui::Painter painter(views);
    painter.setForLiveWindow(true);
    for (const auto& window : shownWindows()) {
        // The draw comes some time after placeWebViews, so views may have changed and need layout
        // again.
        window->layoutIfNeeded();
        window->render(painter);
    }
    cairo_destroy(views);
    cairo_surface_flush(surface);
    // The surface starts fully transparent and is painted over what is there, so its clear pixels
    // keep the page below visible.
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(surface);
    ++self->framesDrawn_;
    return TRUE;
}

// Input

bool DesktopWindow::isOurs(GdkEvent* event) const {
    GdkWindow* target = event->any.window;
    GdkWindow* ours = gtk_widget_get_window(toplevel_);
    return target && ours && gdk_window_get_toplevel(target) == ours;
}

// Works from root coordinates because an event's own x and y are relative to whichever GdkWindow
// received it. With the window at (100, 50), a root position of (130, 90) gives (30, 40). Events
// that carry no position give nullopt.
std::optional<ui::Point> DesktopWindow::pointOf(GdkEvent* event) const {
    double rootX = 0;
    double rootY = 0;
    if (!gdk_event_get_root_coords(event, &rootX, &rootY)) return std::nullopt;
    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(toplevel_), &originX, &originY);
    return ui::Point{rootX - originX, rootY - originY};
}

// Asks the front window first; one whose hitTest finds nothing lets the point fall through to the
// window behind. `found` may be null and is left untouched on a miss.
std::shared_ptr<ui::View> DesktopWindow::viewAt(ui::Point point, std::shared_ptr<ui::Window>* found) const {
    auto windows = shownWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        ui::Point local{point.x - (*it)->frame().x(), point.y - (*it)->frame().y()};
        if (auto hit = (*it)->hitTest(local)) {
            if (found) *found = *it;
            return hit;
        }
    }
    return nullptr;
}

void DesktopWindow::onEvent(GdkEvent* event, void* data) {
    auto* self = static_cast<DesktopWindow*>(data);
    bool taken = false;
    if (self->isOurs(event)) {
        switch (event->type) {
            case GDK_BUTTON_PRESS:
            // GDK sends these in addition to an ordinary press, so on views they are swallowed and
            // a double click acts as two taps.
            case GDK_2BUTTON_PRESS:
            case GDK_3BUTTON_PRESS:
            case GDK_BUTTON_RELEASE:
            case GDK_MOTION_NOTIFY:
            case GDK_SCROLL:
                taken = self->handlePointer(event);
                break;
            case GDK_KEY_PRESS:
            case GDK_KEY_RELEASE:
                taken = self->handleKey(event);
                break;
            default:
                break;
        }
    }
    if (!taken) gtk_main_do_event(event);
}

// While an owner is set, events follow it without a new hit test. With no owner, the view under
// the pointer decides, and only a press sets an owner.
bool DesktopWindow::handlePointer(GdkEvent* event) {
    auto point = pointOf(event);
    if (!point) return false;
    if (owner_ == PointerOwner::page) {
        // The page keeps the pointer from the press to the release, wherever it goes.
        if (event->type == GDK_BUTTON_RELEASE) owner_ = PointerOwner::none;
        // If the page was freed during the press, the event is still taken but goes nowhere.
        auto page = pressedPage_.lock();
        if (event->type == GDK_BUTTON_RELEASE) pressedPage_.reset();
        if (page) forwardToPage(event, *page);
        return true;
    }
    if (owner_ == PointerOwner::none) {
        auto hit = viewAt(*point, nullptr);
        // A view inside a page counts as that page, while a sibling drawn over the page is hit on
        // its own and keeps the pointer from it.
        auto page = pageOf(hit);
        if (page && page->isShownInDesktop()) {
            if (event->type == GDK_BUTTON_PRESS) {
                owner_ = PointerOwner::page;
                pressedPage_ = page;
                // The page takes the keys from now on.
                if (auto responder = ui::View::currentFirstResponder()) responder->resignFirstResponder();
                ui::Keyboard::shared().sync();
                // handleKey checks this focus to leave the keys to the engine.
                gtk_widget_grab_focus(GTK_WIDGET(page->engineView()));
            }
            forwardToPage(event, *page);
            return true;
        }
        if (event->type == GDK_SCROLL) {
            double dx = 0;
            double dy = 0;
            // Smooth scrolling carries its own deltas. A stepped wheel gives only a direction,
            // which becomes one unit: a step up is dy = -1, hence -40 after scaling, toward the
            // content's top.
            if (!gdk_event_get_scroll_deltas(event, &dx, &dy)) {
                GdkScrollDirection direction = GDK_SCROLL_DOWN;
                gdk_event_get_scroll_direction(event, &direction);
                dy = direction == GDK_SCROLL_UP ? -1 : direction == GDK_SCROLL_DOWN ? 1 : 0;
                dx = direction == GDK_SCROLL_LEFT ? -1 : direction == GDK_SCROLL_RIGHT ? 1 : 0;
            }
            if (hit) scroll(hit, {dx * kWheelStep, dy * kWheelStep});
            return true;
        }
        // Hovering and the other mouse buttons do nothing on views, but are still taken so that
        // GTK does not deliver them.
        if (event->type != GDK_BUTTON_PRESS || event->button.button != GDK_BUTTON_PRIMARY) return true;
        // From here to the release, events go to the switch below, where the wheel is ignored. The
        // hit view is held weakly and may disappear in the meantime.
        owner_ = PointerOwner::views;
        pressed_ = hit;
        pressPoint_ = *point;
        lastPoint_ = *point;
        dragging_ = false;
        // A press held long enough begins a long press, on the main queue's clock.
        auto longPress = ui::LongPressGestureRecognizer::pressedOn(hit);
        if (longPress) longPress->touchDown(inWindowOf(hit, *point));
        longPress_ = longPress;
        gtk_widget_grab_focus(canvas_);
        return true;
    }
    // The views own the pointer from the press to the release.
    switch (event->type) {
        case GDK_MOTION_NOTIFY:
            lastPoint_ = *point;
            // Once set, this stays set for the rest of the press: moving 10 right and 9 back ends
            // only 1 from the start, yet is a drag and not a tap.
            if (std::hypot(point->x - pressPoint_.x, point->y - pressPoint_.y) >= kDragDistance) dragging_ = true;
            if (auto longPress = longPress_.lock()) {
                if (auto hit = pressed_.lock()) longPress->touchMoved(inWindowOf(hit, *point));
            }
            break;
        case GDK_BUTTON_RELEASE: {
            if (event->button.button != GDK_BUTTON_PRIMARY) break;
            owner_ = PointerOwner::none;
            lastPoint_ = *point;
            ui::Point translation{lastPoint_.x - pressPoint_.x, lastPoint_.y - pressPoint_.y};
            // Checked again because the release can lie farther out than the last motion event.
            if (std::hypot(translation.x, translation.y) >= kDragDistance) dragging_ = true;
            auto hit = pressed_.lock();
            pressed_.reset();
            // A press that became a long press is that gesture only: no tap, no drag.
            auto longPress = longPress_.lock();
            longPress_.reset();
            bool pressedLong = false;
            if (longPress) {
                // The state is read before touchUp, which may change it.
                pressedLong =
                    longPress->state() == ui::GestureState::Began || longPress->state() == ui::GestureState::Changed;
                longPress->touchUp();
            }
            if (!hit || pressedLong) break;
            // A drag is carried out once, at the release, with the whole translation. A tap uses
            // the press point, so a small slip does not move it to a neighbouring view.
            if (dragging_) {
                drag(hit, translation);
            } else {
                tap(hit, pressPoint_);
            }
            break;
        }
        default:
            break;
    }
    return true;
}

void DesktopWindow::forwardToPage(GdkEvent* event, WebView& page) {
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(page.engineView()));
    // A page widget that is not realized has no GdkWindow to receive the event, so the event is
    // dropped.
    if (!target) return;
    double rootX = 0;
    double rootY = 0;
    int originX = 0;
    int originY = 0;
    gdk_event_get_root_coords(event, &rootX, &rootY);
    gdk_window_get_origin(target, &originX, &originY);
    // The same event, as the page's own window would have received it.
    GdkEvent* copy = gdk_event_copy(event);
    // The copied event owns a reference to its window, and gdk_event_free releases it. Swapping
    // windows therefore drops the old reference and takes one on the target.
    g_object_unref(copy->any.window);
    copy->any.window = GDK_WINDOW(g_object_ref(target));
    const double x = rootX - originX;
    const double y = rootY - originY;
    // Each event struct keeps x and y in its own place. Pointer events other than motion and
    // scroll are button events, which the default covers.
    switch (copy->type) {
        case GDK_MOTION_NOTIFY:
            copy->motion.x = x;
            copy->motion.y = y;
            break;
        case GDK_SCROLL:
            copy->scroll.x = x;
            copy->scroll.y = y;
            break;
        default:
            copy->button.x = x;
            copy->button.y = y;
            break;
    }
    // Goes straight to GTK and not through onEvent, so the copy is not routed a second time.
    gtk_main_do_event(copy);
    gdk_event_free(copy);
}

void DesktopWindow::tap(const std::shared_ptr<ui::View>& hit, ui::Point point) {
    if (!hit->canReceiveTouches()) return;
    ui::Probe::touch(hit, inWindowOf(hit, point));
}

// Offers the movement to a pan recognizer first, then to a pull control, and last to the nearest
// scroll view that can move that way.
void DesktopWindow::drag(const std::shared_ptr<ui::View>& hit, ui::Point translation) {
    if (ui::PanGestureRecognizer::simulatePan(hit, translation)) return;
    auto scrollView = scrollViewAlong(hit, translation);
    if (!scrollView) return;
    // Dragged down past the content's top: the control above it is pulled and let go.
    const double pastTop = translation.y - (scrollView->contentOffset().y - scrollView->minimumContentOffset().y);
    auto control = scrollView->pullControl();
    if (control && std::fabs(translation.y) > std::fabs(translation.x) && pastTop > 0) {
        control->pull(pastTop);
        control->release();
        return;
    }
    // Content follows the finger, so the offset moves the opposite way: dragging up by 50 adds 50
    // to it. Wheel deltas already point along the offset and are not negated.
    scrollBy(*scrollView, {-translation.x, -translation.y});
}

void DesktopWindow::scroll(const std::shared_ptr<ui::View>& hit, ui::Point delta) {
    if (auto scrollView = scrollViewAlong(hit, delta)) scrollBy(*scrollView, delta);
}

void DesktopWindow::scrollBy(ui::ScrollView& scrollView, ui::Point delta) {
    if (scrollView.isPagingEnabled()) {
        // A swipe turns one page along the content's long side.
        const ui::Size content = scrollView.contentSize();
        // Square content counts as horizontal. Movement across the paging axis gives 0 here and
        // turns no page.
        const double along = content.width >= content.height ? delta.x : delta.y;
        if (std::fabs(along) < kDragDistance) return;
        // Distance does not matter beyond the threshold: 40 and 400 both turn one page. Going back
        // from page 0 gives -1 and is ignored.
        const int page = scrollView.currentPage() + (along > 0 ? 1 : -1);
        if (page >= 0) scrollView.scrollToPage(page);
        return;
    }
    const ui::Point offset = scrollView.contentOffset();
    scrollView.dragTo({offset.x + delta.x, offset.y + delta.y});
}

// With a page focused, keys are left to GTK. Otherwise they are all taken, even those that do
// nothing, so Tab and the arrows do not move GTK's focus.
bool DesktopWindow::handleKey(GdkEvent* event) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel_));
    if (focus && WEBKIT_IS_WEB_VIEW(focus)) return false;
    if (event->type != GDK_KEY_PRESS) return true;
    auto& keyboard = ui::Keyboard::shared();
    const guint key = event->key.keyval;
    if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter) {
        keyboard.press(ui::Keyboard::Key::Return);
    } else if (key == GDK_KEY_BackSpace) {
        keyboard.press(ui::Keyboard::Key::BackSpace);
    } else if (!(event->key.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) {
        // Keys without a character, such as Shift or the arrows, give 0, and the print test drops
        // control characters such as Escape.
        const gunichar character = gdk_keyval_to_unicode(key);
        if (character && g_unichar_isprint(character)) {
            // g_unichar_to_utf8 writes at most 6 bytes and no terminator, so the zeroed array
            // supplies the end of the string.
            char text[8] = {};
            g_unichar_to_utf8(character, text);
            keyboard.type(text);
        }
    }
    return true;
}

// Leaving the screen and coming back

int DesktopWindow::onMapChange(GtkWidget*, GdkEvent* event, void* data) {
    auto* self = static_cast<DesktopWindow*>(data);
    // The app's own hiding (on the way out) is no move to the background.
    if (event->type == GDK_UNMAP && !gtk_widget_get_visible(self->toplevel_)) return FALSE;
    self->mapped_ = event->type == GDK_MAP;
    self->followScreen();
    return FALSE;
}

int DesktopWindow::onWindowState(GtkWidget*, GdkEventWindowState* event, void* data) {
    auto* self = static_cast<DesktopWindow*>(data);
    self->iconified_ = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    self->followScreen();
    return FALSE;
}

void DesktopWindow::followScreen() {
    const bool away = iconified_ || !mapped_;
    // Iconifying can arrive both as a state change and as an unmap; the second finds nothing new
    // and the application is told once. The starting values also make the first map event silent.
    if (away == away_) return;
    away_ = away;
    ui::Application::shared().setApplicationState(away ? ui::ApplicationState::Background
                                                       : ui::ApplicationState::Active);
}

}  // namespace web
