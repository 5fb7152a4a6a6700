#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Json.h"
#include "ui/views/View.h"
#include "web/NavigationDelegate.h"
#include "web/UIDelegate.h"
#include "web/WebError.h"
#include "web/WebViewConfiguration.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _cairo_surface cairo_surface_t;

namespace web {

// A page in the real web engine (WebKitGTK), placed in the view tree like any
// view. The engine renders into an offscreen window sized to the view's bounds;
// ui::snapshot draws the engine's picture of the page at the view's frame. Pages
// talk to the app through window.webkit.messageHandlers.<name>.postMessage.
// Main thread only; needs an X display (web::Engine).
class WebView : public ui::View {
public:
    using JavaScriptCompletion =
        std::function<void(std::optional<foundation::Json> result, std::optional<WebError> error)>;

    // Throws std::runtime_error when the engine cannot start (no display).
    explicit WebView(ui::Rect frame = {}, std::shared_ptr<WebViewConfiguration> configuration = nullptr);
    static std::shared_ptr<WebView> create(ui::Rect frame = {},
                                           std::shared_ptr<WebViewConfiguration> configuration = nullptr) {
        return std::make_shared<WebView>(frame, std::move(configuration));
    }
    // The only kind of web view a UI delegate may answer for a new window: it
    // shares the opener's configuration and engine context.
    static std::shared_ptr<WebView> createForNewWindow(WebView& opener, ui::Rect frame = {});
    ~WebView() override;

    std::string className() const override { return "WebView"; }

    const std::shared_ptr<WebViewConfiguration>& configuration() const { return configuration_; }
    WebsiteDataStore& websiteDataStore() const { return *configuration_->websiteDataStore; }

    void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) {
        navigationDelegate_ = std::move(delegate);
    }
    std::shared_ptr<NavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
    void setUIDelegate(std::weak_ptr<UIDelegate> delegate) { uiDelegate_ = std::move(delegate); }
    std::shared_ptr<UIDelegate> uiDelegate() const { return uiDelegate_.lock(); }

    // Loading.
    void load(const std::string& url);
    void loadHTMLString(const std::string& html, const std::string& baseUrl);
    void reload();
    void stopLoading();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const;
    // The main frame's URL ("" before the first load) and the page's title ("" when none).
    std::string url() const;
    std::string title() const;

    // 0 to 1 for the current load.
    double estimatedProgress() const;
    // Called on the main thread with each new progress value; answers an id for removal.
    int addProgressObserver(std::function<void(double)> observer);
    void removeProgressObserver(int id);

    // Runs script in the main frame; the completion runs on the main queue with the
    // result as JSON (none for undefined), or with an error: an exception the
    // script threw, or a result JSON cannot hold (a function).
    void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion = {});

    // The application name appended to the engine's standard user agent.
    void setApplicationNameForUserAgent(const std::string& name);
    std::string applicationNameForUserAgent() const { return applicationName_; }
    std::string userAgent() const;

    // Fetches the engine's current picture of the page for the next ui::snapshot,
    // running the engine's events until it arrives (at most `timeout`); false when
    // it did not. ui::snapshot calls it for every visible web view in the tree.
    bool updateSnapshot(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    WebKitWebView* engineView() const { return view_; }

    // Shows the engine's own widget in a desktop window: placed in `fixed` (a GtkFixed)
    // at x, y, where it draws itself and takes the pointer and keys. Moving it back
    // offscreen keeps the page as it is.
    void showInDesktop(GtkWidget* fixed, int x, int y);
    void returnOffscreen();
    bool isShownInDesktop() const;

protected:
    void drawContent(ui::Painter& painter) override;
    void boundsSizeDidChange(ui::Size oldSize) override;
    std::string describeDetails() const override;

private:
    enum class MainFrameState { idle, provisional, committed };
    struct Intent {
        UserContentController::NavigationIntent intent;
        std::chrono::steady_clock::time_point at;
    };

    WebView(ui::Rect frame, std::shared_ptr<WebViewConfiguration> configuration, WebView* opener);
    void connectSignals();
    void resizeEngine();
    NavigationAction describeAction(void* engineAction, bool newWindow);
    FrameInfo mainFrameInfo() const;

    static int onDecidePolicy(WebKitWebView*, void* decision, int type, void* self);
    static void onLoadChanged(WebKitWebView*, int event, void* self);
    void finishLoad();
    void deliverFinish();
    static int onLoadFailed(WebKitWebView*, int event, const char* uri, void* error, void* self);
    static void onProgress(void*, void*, void* self);
    static void onTitle(void*, void*, void* self);
    static int onScriptDialog(WebKitWebView*, void* dialog, void* self);
    static GtkWidget* onCreate(WebKitWebView*, void* action, void* self);

    std::shared_ptr<WebViewConfiguration> configuration_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitWebView* opener_ = nullptr;  // the view that asked for this window, if any
    // The store's hidden view whose web process this view took; kept until this view's
    // first page commits there.
    WebKitWebView* processDonor_ = nullptr;
    std::weak_ptr<NavigationDelegate> navigationDelegate_;
    std::weak_ptr<UIDelegate> uiDelegate_;
    std::map<int, std::function<void(double)>> progressObservers_;
    int nextObserver_ = 1;
    std::string baseUserAgent_;
    std::string applicationName_;
    MainFrameState state_ = MainFrameState::idle;
    bool loadFailed_ = false;
    // The engine names a page's title at its next rendering update, which on a busy machine
    // comes after the load has finished; a finish waits for the title read from the page.
    bool finishPending_ = false;
    uint64_t loadGeneration_ = 0;
    std::string finishedTitle_;
    bool expectingMainFrameLoad_ = false;
    std::deque<Intent> intents_;
    int intentListener_ = 0;
    cairo_surface_t* picture_ = nullptr;
};

}  // namespace web
