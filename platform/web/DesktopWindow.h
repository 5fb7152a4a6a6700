#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/graphics/Geometry.h"

typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;
typedef struct _GdkEventWindowState GdkEventWindowState;
typedef struct _cairo cairo_t;

namespace ui {
class LongPressGestureRecognizer;
class ScrollView;
class View;
class Window;
}  // namespace ui

namespace web {

class WebView;

// The application's windows shown to a person at a desktop: one GTK window of the
// screen's size in points. The view tree is drawn by the UI layer (again and again,
// so that changes show), and each shown web view's own engine widget sits at its
// frame under that drawing, which leaves the page's place clear unless something is
// drawn over it. Mouse and keys come in as a person's touches and typing: a click
// taps what is under it, a held button presses it long, a drag pans, scrolls, swipes or
// pulls it down past its top; keys go to the first responder; on a page they go to the
// engine as they are.
// The window is the app's place on the screen: while it is iconified or unmapped by the
// window manager the application is in the background, and it becomes active again when
// the window is back.
// One at a time, main thread only; needs the web engine started.
class DesktopWindow {
public:
    explicit DesktopWindow(const std::string& title);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Called when the person closes the window; the window stays until destroyed.
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

    // The GTK window, and how many times it has drawn the views so far.
    GtkWidget* widget() const { return toplevel_; }
    int framesDrawn() const { return framesDrawn_; }
    // Places the web views and asks for a new drawing now, without waiting for the next tick.
    void refresh();

private:
    enum class PointerOwner { none, page, views };

    static int onDraw(GtkWidget*, cairo_t* cr, void* self);
    static int onDrawBackground(GtkWidget*, cairo_t* cr, void* self);
    static void onCanvasRealized(GtkWidget* canvas, void*);
    static int onDelete(GtkWidget*, GdkEvent*, void* self);
    static int onTick(void* self);
    static int onMapChange(GtkWidget*, GdkEvent* event, void* self);
    static int onWindowState(GtkWidget*, GdkEventWindowState* event, void* self);
    // Moves the application to the background or back when the window left the screen or returned.
    void followScreen();
    static void onEvent(GdkEvent* event, void* self);

    // The windows to show, back to front.
    static std::vector<std::shared_ptr<ui::Window>> shownWindows();
    void placeWebViews();
    // The view under a point of the desktop window, in the top-most shown window.
    std::shared_ptr<ui::View> viewAt(ui::Point point, std::shared_ptr<ui::Window>* window) const;
    bool isOurs(GdkEvent* event) const;
    std::optional<ui::Point> pointOf(GdkEvent* event) const;
    // True when the event was taken here; false when GTK should deliver it.
    bool handlePointer(GdkEvent* event);
    bool handleKey(GdkEvent* event);
    // Hands a pointer event to the page's engine widget, in that widget's coordinates.
    static void forwardToPage(GdkEvent* event, WebView& page);
    void tap(const std::shared_ptr<ui::View>& hit, ui::Point point);
    void drag(const std::shared_ptr<ui::View>& hit, ui::Point translation);
    void scroll(const std::shared_ptr<ui::View>& hit, ui::Point delta);
    static void scrollBy(ui::ScrollView& scrollView, ui::Point delta);

    GtkWidget* toplevel_ = nullptr;
    GtkWidget* fixed_ = nullptr;
    GtkWidget* canvas_ = nullptr;
    unsigned tick_ = 0;
    int framesDrawn_ = 0;
    std::function<void()> closeHandler_;
    std::vector<std::weak_ptr<WebView>> shownWebViews_;

    bool mapped_ = true;  // shown from the start
    bool iconified_ = false;
    bool away_ = false;  // what the application was last told

    PointerOwner owner_ = PointerOwner::none;
    std::weak_ptr<ui::View> pressed_;
    std::weak_ptr<ui::LongPressGestureRecognizer> longPress_;
    std::weak_ptr<WebView> pressedPage_;
    ui::Point pressPoint_;
    ui::Point lastPoint_;
    bool dragging_ = false;
};

}  // namespace web
