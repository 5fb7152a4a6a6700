/*
 * Wraps a WebKitGTK web view as a view of the app's own tree. The widget lives in an offscreen
 * window and is painted from snapshots, or is moved into a desktop container and shows through a
 * hole in the drawing. Engine signals reach static callbacks that get the WebView as user data and
 * pass events to the delegates. Frame script reports queue up in intents_, and describeAction
 * matches them with policy decisions to tell which frame navigates. Load events drive state_,
 * finishPending_ and loadGeneration_, which together hold back a finish until the title is known.
 */
#include "web/WebView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>

#include "dispatch/GLibLoop.h"
#include "dispatch/MainQueue.h"
#include "ui/graphics/Painter.h"
#include "ui/controllers/Snapshot.h"
#include "web/Engine.h"
#include "web/EngineErrors.h"
#include "web/JsValue.h"

namespace web {

namespace {

// How long a link tap or form submission reported by the frame script waits for its navigation.
constexpr auto kIntentLifetime = std::chrono::seconds(3);

// URLs are compared without their fragment: "page#top" and "page" both give "page". A URL with no
// '#' comes back unchanged.
std::string withoutFragment(const std::string& url) {
    auto hash = url.find('#');
    return hash == std::string::npos ? url : url.substr(0, hash);
}

// Types without a case of their own, such as a load the app or a script starts, become other.
// describeAction relies on the back-forward, reload and resubmit values to recognise main-frame
// loads.
NavigationType navigationType(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return NavigationType::linkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return NavigationType::formSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return NavigationType::backForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return NavigationType::reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return NavigationType::formResubmitted;
        default:
            return NavigationType::other;
    }
}

// Draws web views from the engine's picture: fetch a fresh one for each
// visible web view before the tree is drawn.
void prepareWebViews(ui::View& view) {
    // A hidden view ends the walk for its whole subtree, so no time is spent on pictures that will
    // not be drawn.
    if (view.isHidden()) return;
    // The result is not needed: when no new picture comes in time, the view keeps its previous one
    // and draws that.
    if (auto* web = dynamic_cast<WebView*>(&view)) web->updateSnapshot();
    for (const auto& subview : view.subviews()) prepareWebViews(*subview);
}

// Carries the completion through the engine's untyped user data pointer. evaluateJavaScript
// allocates it and onEvaluated takes it back and frees it.
struct Evaluation {
    WebView::JavaScriptCompletion completion;
};

// Turns the engine's answer into one of three outcomes: a value, a failure, or neither when the
// script returned undefined. A null value means the evaluation itself failed; a value that cannot
// become JSON is reported as code 5.
void onEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::optional<foundation::Json> json;
    std::optional<WebError> failure;
    if (!value) {
        failure = javaScriptError(error);
        g_clear_error(&error);
    } else {
        if (!jsc_value_is_undefined(value)) {
            json = jsValueToJsonValue(value);
            if (!json) {
                failure = WebError{WebError::javaScriptErrorDomain, WebError::javaScriptResultTypeIsUnsupported,
                                   "JavaScript execution returned a result of an unsupported type", ""};
            }
        }
        g_object_unref(value);
    }
    // A caller that does not care about the result may pass an empty completion. This check comes
    // after the clean-up above, so the value and the error are released either way.
    if (!evaluation->completion) return;
    // Queued instead of called here, so the app's code does not run inside the engine's callback
    // and is free to start another evaluation or let go of the view.
    dispatch::async([completion = std::move(evaluation->completion), json = std::move(json),
                     failure = std::move(failure)] { completion(json, failure); });
}

// Shared by updateSnapshot and onSnapshot because either can finish first: after a time-out the
// engine's late answer still needs somewhere to write.
struct SnapshotWait {
    bool done = false;
    cairo_surface_t* surface = nullptr;
};

// The user data is a heap-allocated shared_ptr, this callback's own share of the wait, which it
// deletes at the end. No error is asked for: a failed snapshot shows as a null surface with done
// set.
void onSnapshot(GObject* source, GAsyncResult* result, gpointer data) {
    auto wait = static_cast<std::shared_ptr<SnapshotWait>*>(data);
    (*wait)->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    (*wait)->done = true;
    delete wait;
}

// An alert answered inside the signal is closed by returning from it; one the
// delegate keeps for later is taken over from the engine (a reference) and closed
// when the completion runs or, if it never does, when the completion is dropped.
// A second call of the completion does nothing.
struct AlertDialog {
    explicit AlertDialog(WebKitScriptDialog* d) : dialog(d) {}
    ~AlertDialog() { close(); }
    // Called once the delegate has returned with the completion still held somewhere. If it
    // already ran, there is nothing left to keep and no reference is taken.
    void keepForLater() {
        if (answered) return;
        webkit_script_dialog_ref(dialog);
        kept = true;
    }
    void close() {
        // The flag is set before the engine is called, so a second call, or the destructor after a
        // completion that ran, stops here and the reference is dropped just once.
        if (answered) return;
        answered = true;
        // Not kept means the signal handler has yet to return, and returning is what closes the
        // dialog. A kept one has to be closed and released by hand.
        if (!kept) return;
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    }
    WebKitScriptDialog* dialog;
    bool kept = false;
    bool answered = false;
};

}  // namespace

WebView::WebView(ui::Rect frame, std::shared_ptr<WebViewConfiguration> configuration)
    : WebView(frame, std::move(configuration), nullptr) {}

// The new view shares the opener's configuration, and with it the message handlers, user scripts
// and data store. onCreate accepts only views related to the opener, which this call sets up.
std::shared_ptr<WebView> WebView::createForNewWindow(WebView& opener, ui::Rect frame) {
    return std::shared_ptr<WebView>(new WebView(frame, opener.configuration_, &opener));
}

// Builds the engine view in a fixed order: defaults for the configuration, settings, the view
// itself, its offscreen window, then signals and the intent listener. The callbacks come last
// because they use members set up before them.
WebView::WebView(ui::Rect frame, std::shared_ptr<WebViewConfiguration> configuration, WebView* opener)
    : ui::View(frame), configuration_(configuration ? std::move(configuration) : WebViewConfiguration::create()) {
    Engine::requireStarted();
    // A function-local static runs its initializer once per process, so the preparer is added with
    // the first web view and not again for later ones.
    static bool hookInstalled = [] {
        ui::addSnapshotPreparer(prepareWebViews);
        return true;
    }();
    (void)hookInstalled;
    // The defaults are written into the configuration object itself, so views made later with the
    // same configuration get the same controller and data store.
    if (!configuration_->userContentController) configuration_->userContentController = UserContentController::create();
    if (!configuration_->websiteDataStore) configuration_->websiteDataStore = WebsiteDataStore::defaultDataStore();

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_media_playback_requires_user_gesture(settings, configuration_->mediaPlaybackRequiresUserAction);
    // Only a person's tap opens a window: a script that asks for one by itself, in any frame, gets none.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    Engine::enableFrameReports(settings);
    // A view made related to another starts in that view's process: its opener's, or the one
    // the store started ahead of the first page.
    WebKitWebView* related = nullptr;
    if (opener) {
        // opener_ takes no reference and serves only for the comparison in onCreate; it must not
        // be dereferenced later, as the opener may be gone by then.
        related = opener_ = opener->view_;
    } else {
        // May be null, and the view then starts on its own. Otherwise this view owns the reference
        // and gives it up when the first page commits, or in the destructor if none does.
        related = processDonor_ = configuration_->websiteDataStore->takeWaitingView();
    }
    if (related) {
        // No web context is passed here, because a related view takes its context from the view it
        // is related to.
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings,
                                             "user-content-manager", configuration_->userContentController->manager(),
                                             nullptr));
    } else {
        view_ = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", configuration_->websiteDataStore->context(), "settings",
                         settings, "user-content-manager", configuration_->userContentController->manager(), nullptr));
    }
    g_object_unref(settings);
    // A new GTK widget has a floating reference that the first container would claim. Sinking it
    // makes this reference the view's own, so the widget survives being moved between containers.
    g_object_ref_sink(view_);
    // Read before an application name is added, so that later name changes start from the engine's
    // own string instead of piling up.
    baseUserAgent_ = webkit_settings_get_user_agent(webkit_web_view_get_settings(view_));
    setApplicationNameForUserAgent(configuration_->applicationNameForUserAgent);

    // The offscreen window gives the widget a toplevel to be realized and laid out in, so pages
    // load and can be pictured without a window on the screen.
    window_ = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    resizeEngine();
    gtk_widget_show_all(window_);
    connectSignals();
    intentListener_ = configuration_->userContentController->addNavigationIntentListener(
        [this](const UserContentController::NavigationIntent& intent) {
            auto now = std::chrono::steady_clock::now();
            // Reports are added at the back with their arrival time, which leaves the oldest in
            // front. Expiry therefore only has to look at the front and can stop at the first one
            // still fresh.
            intents_.push_back({intent, now});
            while (!intents_.empty() && now - intents_.front().at > kIntentLifetime) intents_.pop_front();
        });
}

// The listener and the signal handlers hold a bare this, so they go first; stopping the load
// afterwards then reports no failure to a delegate. The widget is brought home before window_ is
// destroyed, so it is not left in a desktop container.
WebView::~WebView() {
    configuration_->userContentController->removeNavigationIntentListener(intentListener_);
    g_signal_handlers_disconnect_by_data(view_, this);
    webkit_web_view_stop_loading(view_);
    returnOffscreen();
    gtk_widget_destroy(window_);
    g_object_unref(view_);
    if (processDonor_) g_object_unref(processDonor_);
    if (picture_) cairo_surface_destroy(picture_);
}

// Each handler gets this as its user data, which is what lets the destructor remove them all with
// one disconnect by data. A handler connected with other data would outlive the view.
void WebView::connectSignals() {
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(onProgress), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(onTitle), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
}

void WebView::resizeEngine() {
    ui::Size size = bounds().size;
    // Rounded to whole pixels and kept at 1 or more, since GTK does not accept a window size of
    // zero: a width of 99.5 becomes 100, and an empty view becomes 1 by 1.
    int width = std::max(1, static_cast<int>(std::lround(size.width)));
    int height = std::max(1, static_cast<int>(std::lround(size.height)));
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
}

void WebView::showInDesktop(GtkWidget* fixed, int x, int y) {
    GtkWidget* widget = GTK_WIDGET(view_);
    GtkWidget* parent = gtk_widget_get_parent(widget);
    // Already in this container: the widget only moves, so this can be called for each new
    // position without taking it out and putting it back.
    if (parent == fixed) {
        gtk_fixed_move(GTK_FIXED(fixed), widget, x, y);
        return;
    }
    // view_ holds its own reference, so the widget outlives the move.
    if (parent) gtk_container_remove(GTK_CONTAINER(parent), widget);
    gtk_fixed_put(GTK_FIXED(fixed), widget, x, y);
    gtk_widget_show(widget);
}

// Undoes showInDesktop, and does nothing when the widget is already home. The destructor depends
// on it, and calling it twice is harmless.
void WebView::returnOffscreen() {
    GtkWidget* widget = GTK_WIDGET(view_);
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (parent == window_) return;
    if (parent) gtk_container_remove(GTK_CONTAINER(parent), widget);
    gtk_container_add(GTK_CONTAINER(window_), widget);
    gtk_widget_show(widget);
}

// The widget's parent is the only record of where it is shown, so there is no separate flag to
// keep in step.
bool WebView::isShownInDesktop() const { return gtk_widget_get_parent(GTK_WIDGET(view_)) != window_; }

void WebView::boundsSizeDidChange(ui::Size oldSize) {
    ui::View::boundsSizeDidChange(oldSize);
    if (view_) resizeEngine();
}

// Loading

void WebView::load(const std::string& url) {
    // Set before the engine is asked, so that the policy decision for this load is taken as the
    // main frame's even though no frame reported it. describeAction clears the flag at the next
    // decision that is not for a new window.
    expectingMainFrameLoad_ = true;
    webkit_web_view_load_uri(view_, url.c_str());
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
    expectingMainFrameLoad_ = true;
    // An empty base becomes null, which WebKit takes as about:blank.
    webkit_web_view_load_html(view_, html.c_str(), baseUrl.empty() ? nullptr : baseUrl.c_str());
}

void WebView::reload() {
    expectingMainFrameLoad_ = true;
    webkit_web_view_reload(view_);
}

void WebView::stopLoading() { webkit_web_view_stop_loading(view_); }

// No main-frame load is expected here: back or forward within one document asks for no
// decision, and one that does ask carries its back-forward type.
void WebView::goBack() {
    if (!canGoBack()) return;
    webkit_web_view_go_back(view_);
}

void WebView::goForward() {
    if (!canGoForward()) return;
    webkit_web_view_go_forward(view_);
}

bool WebView::canGoBack() const { return webkit_web_view_can_go_back(view_); }

bool WebView::canGoForward() const { return webkit_web_view_can_go_forward(view_); }

// A finish waiting for the page's title is still loading to the app.
bool WebView::isLoading() const { return webkit_web_view_is_loading(view_) || finishPending_; }

std::string WebView::url() const {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
}

// The engine's title comes first. finishedTitle_ fills in when the engine has none yet but the
// page gave one to finishLoad; it is cleared when the next load starts.
std::string WebView::title() const {
    const char* title = webkit_web_view_get_title(view_);
    if (title && *title) return title;
    return finishedTitle_;
}

double WebView::estimatedProgress() const { return webkit_web_view_get_estimated_load_progress(view_); }

int WebView::addProgressObserver(std::function<void(double)> observer) {
    // Ids grow with each observer, and the map is ordered by them, so observers are called in the
    // order they were added.
    int id = nextObserver_++;
    progressObservers_[id] = std::move(observer);
    return id;
}

void WebView::removeProgressObserver(int id) { progressObservers_.erase(id); }

void WebView::evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) {
    // The length is passed along, so the script need not end at its first null character. Without
    // a world name it runs in the page's own world and sees the page's globals. onEvaluated owns
    // the Evaluation from here on.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, onEvaluated, new Evaluation{std::move(completion)});
}

void WebView::setApplicationNameForUserAgent(const std::string& name) {
    applicationName_ = name;
    // Always built from the base string: with a base of "Engine/1", the name "App/2" gives
    // "Engine/1 App/2", and an empty name afterwards gives "Engine/1" again.
    std::string agent = name.empty() ? baseUserAgent_ : baseUserAgent_ + " " + name;
    webkit_settings_set_user_agent(webkit_web_view_get_settings(view_), agent.c_str());
}

std::string WebView::userAgent() const {
    const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view_));
    return agent ? agent : "";
}

// Snapshots

bool WebView::updateSnapshot(std::chrono::milliseconds timeout) {
    // One deadline covers both waits below. If the layout uses up all the time, the snapshot loop
    // does not run, and the call returns false unless the picture is already there.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Let GTK give the engine the view's current size first.
    resizeEngine();
    int width = std::max(1, static_cast<int>(std::lround(bounds().width())));
    int height = std::max(1, static_cast<int>(std::lround(bounds().height())));
    while ((gtk_widget_get_allocated_width(GTK_WIDGET(view_)) != width ||
            gtk_widget_get_allocated_height(GTK_WIDGET(view_)) != height) &&
           std::chrono::steady_clock::now() < deadline) {
        // Wakes at least every 10 milliseconds to compare the allocation again, but never sleeps
        // past the deadline.
        dispatch::GLibLoop::waitAndDispatch(
            std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10)));
    }
    auto wait = std::make_shared<SnapshotWait>();
    // The callback gets its own heap-held share of the wait, because it may still run after this
    // function has timed out and returned.
    webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 onSnapshot, new std::shared_ptr<SnapshotWait>(wait));
    // Only the engine's events run here, not the app's queue: the tree is about to be drawn.
    while (!wait->done && std::chrono::steady_clock::now() < deadline) {
        dispatch::GLibLoop::waitAndDispatch(deadline);
    }
    // On a time-out or a failed snapshot picture_ is left alone, so the view goes on showing the
    // last good picture.
    if (!wait->done || !wait->surface) return false;
    if (picture_) cairo_surface_destroy(picture_);
    picture_ = wait->surface;
    return true;
}

void WebView::drawContent(ui::Painter& painter) {
    cairo_t* cr = painter.cairo();
    if (painter.isForLiveWindow() && isShownInDesktop()) {
        // The engine's widget below shows through; what is drawn later covers it.
        cairo_save(cr);
        // CLEAR makes the pixels transparent instead of painting them, which opens the hole over
        // the widget. The restore below brings back the normal operator for whatever is drawn
        // next.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_rectangle(cr, bounds().x(), bounds().y(), bounds().width(), bounds().height());
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    if (!picture_) return;
    int width = cairo_image_surface_get_width(picture_);
    int height = cairo_image_surface_get_height(picture_);
    // The sizes are divisors in the scale below, so an empty surface must not get that far.
    if (width <= 0 || height <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, bounds().x(), bounds().y(), bounds().width(), bounds().height());
    cairo_clip(cr);
    cairo_translate(cr, bounds().x(), bounds().y());
    // The picture may have another size than the view, for instance after a resize whose snapshot
    // timed out. A picture 640 wide in bounds 320 wide is scaled by 0.5 and fills them exactly.
    cairo_scale(cr, bounds().width() / width, bounds().height() / height);
    cairo_set_source_surface(cr, picture_, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

std::string WebView::describeDetails() const { return "url=" + url(); }

// Engine events

FrameInfo WebView::mainFrameInfo() const { return FrameInfo{true, url()}; }

// Joins what the engine says about a navigation with the frame script's reports, to name both the
// frame it came from and the frame it will change. Matching reports are used up, so a second call
// for the same navigation can give a different answer.
NavigationAction WebView::describeAction(void* engineAction, bool newWindow) {
    auto* action = static_cast<WebKitNavigationAction*>(engineAction);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    NavigationAction described;
    described.navigationType = navigationType(webkit_navigation_action_get_navigation_type(action));
    const char* uri = webkit_uri_request_get_uri(request);
    described.url = uri ? uri : "";
    const char* method = webkit_uri_request_get_http_method(request);
    described.httpMethod = method ? method : "GET";
    described.isUserGesture = webkit_navigation_action_is_user_gesture(action);
    described.isRedirect = webkit_navigation_action_is_redirect(action);
    described.sourceFrame = mainFrameInfo();

    // What the frame script saw just before this navigation: a link tap or form submission
    // names the frame it happened in, the navigation itself the frame that navigates.
    std::optional<FrameInfo> source;
    std::optional<FrameInfo> navigating;
    auto now = std::chrono::steady_clock::now();
    while (!intents_.empty() && now - intents_.front().at > kIntentLifetime) intents_.pop_front();
    size_t matched = 0;
    // Walks the reports oldest first, and the first match of each sort wins. For a link in a
    // sub-frame aimed at the top, "link" makes the sub-frame the source and "whole-page" makes the
    // main frame the target.
    for (size_t at = 0; at < intents_.size(); ++at) {
        const auto& intent = intents_[at].intent;
        if (withoutFragment(intent.url) != withoutFragment(described.url)) continue;
        if (intent.kind == UserContentController::NavigationIntent::Kind::navigation) {
            if (!navigating) navigating = intent.frame;
        } else if (intent.kind == UserContentController::NavigationIntent::Kind::wholePage) {
            if (!navigating) navigating = mainFrameInfo();
        } else if (!source) {
            source = intent.frame;
        }
        // One past the latest match, so it can serve as a count to erase. With reports for A, B
        // and A and a navigation to A it ends at 3 and B goes too; with no match it stays 0 and
        // nothing is erased.
        matched = at + 1;
    }
    // Reports up to the last one about this navigation are used up.
    intents_.erase(intents_.begin(), intents_.begin() + static_cast<std::ptrdiff_t>(matched));
    if (source) described.sourceFrame = *source;

    // The order of the cases matters. A new window has no target frame yet and leaves the
    // expectation flag alone, and a load the app asked for is settled before any report is looked
    // at.
    if (newWindow) {
        described.targetFrame.reset();
    } else if (expectingMainFrameLoad_ || described.navigationType == NavigationType::backForward ||
               described.navigationType == NavigationType::reload ||
               described.navigationType == NavigationType::formResubmitted) {
        expectingMainFrameLoad_ = false;
        described.targetFrame = mainFrameInfo();
    } else if (described.isRedirect) {
        // No frame reports a redirect. Only the main frame's own load can be redirected
        // while it is provisional.
        described.targetFrame = state_ == MainFrameState::provisional ? mainFrameInfo() : FrameInfo{false, ""};
    } else if (navigating) {
        described.targetFrame = *navigating;
    } else if (source) {
        // A link or form that no frame reported navigating (a scheme pages cannot load, a
        // frame with no document yet) targets the frame it is in.
        described.targetFrame = *source;
    } else {
        // The main frame reports every navigation of its own: one it did not report is a
        // sub-frame's, such as the first load of a frame a script has just added.
        described.targetFrame = FrameInfo{false, ""};
    }
    return described;
}

// Answers response decisions at once and passes navigations to the delegate. Returning TRUE tells
// the engine that the decision is dealt with here, so its default handling does not run.
int WebView::onDecidePolicy(WebKitWebView*, void* engineDecision, int type, void* data) {
    auto* self = static_cast<WebView*>(data);
    auto* decision = static_cast<WebKitPolicyDecision*>(engineDecision);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // What the engine cannot show would be a download; the app has none.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response)) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    NavigationAction described = self->describeAction(action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
    // Shared, so that a delegate can keep the decision and answer after this function has
    // returned.
    auto pending = std::make_shared<PolicyDecision>(decision);
    // Holds the view through the delegate call, in which the app may release its last reference to
    // it.
    auto keep = self->weak_from_this().lock();
    if (auto delegate = self->navigationDelegate()) {
        delegate->decidePolicyForNavigationAction(*self, described, pending);
    } else {
        pending->allow();
    }
    return TRUE;
}

// Tracks the main frame's load: provisional at the start, committed once the page is taken over,
// idle at the end. onLoadFailed and the redirect case in describeAction read this state.
void WebView::onLoadChanged(WebKitWebView*, int event, void* data) {
    auto* self = static_cast<WebView*>(data);
    auto keep = self->weak_from_this().lock();
    auto delegate = self->navigationDelegate();
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            // The previous page's finish comes first, whatever its title.
            if (self->finishPending_) self->deliverFinish();
            // A title answer still on its way for the previous page carries the old number, so
            // finishLoad's callback ignores it.
            ++self->loadGeneration_;
            self->finishedTitle_.clear();
            self->state_ = MainFrameState::provisional;
            self->loadFailed_ = false;
            if (delegate) delegate->didStartProvisionalNavigation(*self);
            break;
        case WEBKIT_LOAD_COMMITTED:
            self->state_ = MainFrameState::committed;
            // The page now lives in the donor's process, which no longer needs the donor.
            if (self->processDonor_) g_object_unref(std::exchange(self->processDonor_, nullptr));
            if (delegate) delegate->didCommitNavigation(*self);
            break;
        case WEBKIT_LOAD_FINISHED: {
            self->state_ = MainFrameState::idle;
            // WebKit also sends the finished event after a failure. The flag set by onLoadFailed
            // keeps a failed load from being reported as finished too.
            bool failed = self->loadFailed_;
            self->loadFailed_ = false;
            if (!failed) self->finishLoad();
            break;
        }
        default:
            break;
    }
}

// Reports the finish at once when the title is known, and otherwise asks the page for it first.
// Whichever comes first, the page's answer, a title from the engine or the start of another load,
// delivers the finish, and the others then find finishPending_ cleared.
void WebView::finishLoad() {
    const char* known = webkit_web_view_get_title(view_);
    auto strong = std::static_pointer_cast<WebView>(weak_from_this().lock());
    finishPending_ = true;
    // Without a shared_ptr owner the answer could not check whether the view still exists, so the
    // finish is not put off in that case.
    if ((known && *known) || !strong) return deliverFinish();
    std::weak_ptr<WebView> weak = strong;
    const uint64_t generation = loadGeneration_;
    evaluateJavaScript("document.title",
                       [weak, generation](std::optional<foundation::Json> result, std::optional<WebError>) {
                           auto self = weak.lock();
                           // Stops when the view is gone, when the finish was already delivered,
                           // or when another load has begun. The generation is needed because that
                           // load could have a finish of its own pending.
                           if (!self || !self->finishPending_ || self->loadGeneration_ != generation) return;
                           // An error or a result that is not a string leaves the title empty, but
                           // the finish is still delivered below.
                           if (result && result->isString()) self->finishedTitle_ = result->string();
                           self->deliverFinish();
                       });
}

void WebView::onTitle(void*, void*, void* data) {
    auto* self = static_cast<WebView*>(data);
    auto keep = self->weak_from_this().lock();
    // The engine's title came before the page's answer: the finish need not wait any longer.
    const char* title = webkit_web_view_get_title(self->view_);
    if (self->finishPending_ && title && *title) self->deliverFinish();
}

void WebView::deliverFinish() {
    // Cleared before the delegate is called, so isLoading() no longer counts this finish and a
    // load started from the delegate does not deliver it a second time.
    finishPending_ = false;
    if (auto delegate = navigationDelegate()) delegate->didFinishNavigation(*this);
}

int WebView::onLoadFailed(WebKitWebView*, int event, const char* uri, void* engineError, void* data) {
    auto* self = static_cast<WebView*>(data);
    auto keep = self->weak_from_this().lock();
    // Anything short of a commit counts as provisional, including a failure that comes while the
    // state is idle.
    bool provisional = self->state_ != MainFrameState::committed;
    (void)event;
    self->loadFailed_ = true;
    WebError error = loadError(static_cast<GError*>(engineError), uri ? uri : "");
    if (auto delegate = self->navigationDelegate()) {
        if (provisional) {
            delegate->didFailProvisionalNavigation(*self, error);
        } else {
            delegate->didFailNavigation(*self, error);
        }
    }
    // TRUE stops the engine from showing its own error page in place of the current content.
    return TRUE;
}

void WebView::onProgress(void*, void*, void* data) {
    auto* self = static_cast<WebView*>(data);
    auto keep = self->weak_from_this().lock();
    double progress = self->estimatedProgress();
    // Observers may remove themselves or others while being called. The copy keeps the loop valid,
    // and the lookup skips one removed earlier in the same round; one added now first hears the
    // next change.
    auto observers = self->progressObservers_;
    for (auto& [id, observer] : observers) {
        if (self->progressObservers_.count(id)) observer(progress);
    }
}

// Alerts go to the delegate and can be answered later; the other dialogs are answered on the spot.
// TRUE keeps the engine from showing a dialog of its own.
int WebView::onScriptDialog(WebKitWebView*, void* engineDialog, void* data) {
    auto* self = static_cast<WebView*>(data);
    auto* dialog = static_cast<WebKitScriptDialog*>(engineDialog);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT: {
            auto keep = self->weak_from_this().lock();
            auto panel = std::make_shared<AlertDialog>(dialog);
            std::string message =
                webkit_script_dialog_get_message(dialog) ? webkit_script_dialog_get_message(dialog) : "";
            {
                // The inner block ends the life of this local completion before the use count is
                // read. Without it an unused completion would still count as a holder, and an
                // alert without a delegate would be kept instead of closed.
                std::function<void()> completion = [panel] { panel->close(); };
                if (auto delegate = self->uiDelegate()) {
                    // The signal does not say which frame called alert(), so the main frame is
                    // given.
                    delegate->runJavaScriptAlertPanel(*self, message, self->mainFrameInfo(), std::move(completion));
                }
            }
            // Someone still holds the completion: the page waits for it.
            if (panel.use_count() > 1) panel->keepForLater();
            return TRUE;
        }
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            // A confirm is answered as if it were cancelled, so confirm() returns false to the
            // page.
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            return TRUE;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            // Leaving the page is confirmed without asking, so a beforeunload handler cannot hold
            // up a navigation.
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            return TRUE;
        default:
            // A prompt is answered with nothing.
            return TRUE;
    }
}

// Asks the delegate for a view to host the new window; null tells the engine to open none. The
// result is a bare widget pointer, so the delegate must hold its own reference to the view it
// made, or the view ends when this function returns.
GtkWidget* WebView::onCreate(WebKitWebView*, void* engineAction, void* data) {
    auto* self = static_cast<WebView*>(data);
    auto keep = self->weak_from_this().lock();
    NavigationAction described = self->describeAction(engineAction, true);
    auto delegate = self->uiDelegate();
    if (!delegate) return nullptr;
    auto created = delegate->createWebView(*self, described);
    // The page's own view cannot serve as its new window, so handing it back counts as no answer.
    if (!created || created.get() == self) return nullptr;
    // The engine can only open a new window in a view related to this one.
    if (created->opener_ != self->view_) return nullptr;
    return GTK_WIDGET(created->view_);
}

}  // namespace web
