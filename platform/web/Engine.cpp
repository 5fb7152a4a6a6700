#include "web/Engine.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "dispatch/MainQueue.h"

namespace web::Engine {

namespace {

// The engine's name for the page's navigation events (window.navigation).
constexpr const char* kNavigationEvents = "NavigationAPI";

struct State {
    bool started = false;
    std::string error;
    WebKitFeature* navigationEvents = nullptr;
};

WebKitFeature* findFeature(const char* identifier) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    WebKitFeature* found = nullptr;
    for (gsize at = 0; at < webkit_feature_list_get_length(features) && !found; ++at) {
        WebKitFeature* feature = webkit_feature_list_get(features, at);
        if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) found = webkit_feature_ref(feature);
    }
    webkit_feature_list_unref(features);
    return found;
}

// The GPU's render node, for the web process's GL; /dev/null on a machine without one.
std::string renderDevice() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) == 0) return entry.path().string();
    }
    return "/dev/null";
}

// The engine's own GTK theme (web/theme), by its name and the prefix GTK finds it under.
constexpr const char* kEngineTheme = "QVSiteEngine";
constexpr const char* kEngineThemePrefix = QV_ENGINE_THEME_PREFIX;

bool engineThemeInstalled() {
    std::error_code error;
    return std::filesystem::exists(
        std::filesystem::path(kEngineThemePrefix) / "share" / "themes" / kEngineTheme / "gtk-3.0" / "gtk.css", error);
}

// Where a desktop session keeps its bus when it names none.
bool sessionBusSocketExists() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", error);
}

// Why the engine cannot start in this process; empty when a display is named.
std::string displayProblem() {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return {};
    return "the web engine needs an X display: DISPLAY is not set (ctest starts a private Xvfb; "
           "by hand, run `source scripts/display.sh; qv_start_display` first)";
}

void requireMainThread() {
    if (!dispatch::MainQueue::shared().isMainThread()) {
        throw std::runtime_error("web views live on the main thread");
    }
}

State& state() {
    static State s;
    static std::once_flag once;
    std::call_once(once, [] {
        s.error = displayProblem();
        if (!s.error.empty()) return;
        prepareProcess();
        if (!gtk_init_check(nullptr, nullptr)) {
            s.error = std::string("the web engine cannot open the X display \"") + std::getenv("DISPLAY") + "\"";
            return;
        }
        s.navigationEvents = findFeature(kNavigationEvents);
        if (!s.navigationEvents) {
            s.error = std::string("this web engine has no \"") + kNavigationEvents +
                      "\" feature, which web views need to tell a page's frames apart";
            return;
        }
        s.started = true;
    });
    return s;
}

}  // namespace

void prepareProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Accelerated drawing needs a GPU that a virtual display does not have,
        // and it would make pictures depend on the machine.
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
        // With nothing drawn by the GPU, this process has no use for GL either. Left to
        // themselves, GTK (probing a fresh display's GL visuals) and the engine (asking
        // EGL for the GPU's device, and for the buffers of the GPU renderer) each load the
        // GL driver: with a software driver, 50 MB of memory and 45 ms of the start. The
        // web process still finds its own GL for pages that ask for it (WebGL).
        setenv("GDK_GL", "disable", 0);
        setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
        setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", renderDevice().c_str(), 0);
        // Offscreen windows have nothing to offer the desktop's accessibility bus.
        setenv("NO_AT_BRIDGE", "1", 0);
        // Without a session bus (none named, none at its usual socket), GLib would try to
        // start one through dbus-launch, forking this whole process each time GTK looks for
        // a desktop service (the first web view looks twice). A bus started so would offer
        // none, so the look fails at once instead.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") && !sessionBusSocketExists())
            setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        // The windows that hold web views show none of GTK's own widgets, and pages draw
        // their controls themselves, taking only the named colors from GTK's theme. Reading
        // the default theme whole costs this process and each web process 15-20 ms as they
        // start, before the first page can be asked for; the engine's own theme holds those
        // colors alone. A theme the person chose is kept.
        if (!std::getenv("GTK_THEME") && !std::getenv("GTK_DATA_PREFIX") && engineThemeInstalled()) {
            setenv("GTK_DATA_PREFIX", kEngineThemePrefix, 1);
            setenv("GTK_THEME", kEngineTheme, 1);
        }
    });
}

bool start(std::string* error) {
    State& s = state();
    if (!s.started && error) *error = s.error;
    return s.started;
}

bool canStart(std::string* error) {
    std::string problem = displayProblem();
    if (error) *error = problem;
    return problem.empty();
}

void requireStarted() {
    requireMainThread();
    std::string error;
    if (!start(&error)) throw std::runtime_error(error);
}

void requireCanStart() {
    requireMainThread();
    std::string error;
    if (!canStart(&error)) throw std::runtime_error(error);
    prepareProcess();
}

void enableFrameReports(WebKitSettings* settings) {
    requireStarted();
    webkit_settings_set_feature_enabled(settings, state().navigationEvents, TRUE);
}

}  // namespace web::Engine
