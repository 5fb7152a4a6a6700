// The bare web engine that startup_bench holds the app against: one web view in an offscreen
// window, as the app keeps its web views, set up as the app sets up its own (website data and
// caches in a fresh folder, the web proxy, the server certificate allowed for the host, no
// accelerated drawing nor GL in its process, no accessibility bus, no session bus started when
// there is none), loading one page and printing
// "first-page-finished" once the page's text holds the given words. The text is read as the
// app's script reads it: once, then again 50 ms after each answer that lacks the words.
//   bare_engine URL PROXY CERTIFICATE-PEM HOST WORDS DATA-FOLDER

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* words = nullptr;

gboolean readText(gpointer view);

void onText(GObject* view, GAsyncResult* result, gpointer) {
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    char* text = value ? jsc_value_to_string(value) : nullptr;
    if (text && std::strstr(text, words)) {
        std::printf("first-page-finished\n");
        std::fflush(stdout);
        std::_Exit(0);
    }
    g_free(text);
    if (value) g_object_unref(value);
    g_timeout_add(50, readText, view);
}

gboolean readText(gpointer view) {
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), "document.body ? document.body.innerText : ''", -1,
                                        nullptr, nullptr, nullptr, onText, nullptr);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: bare_engine URL PROXY CERTIFICATE-PEM HOST WORDS DATA-FOLDER\n");
        return 2;
    }
    words = argv[5];
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    setenv("GDK_GL", "disable", 0);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", 0);  // as the app names it without a GPU
    setenv("NO_AT_BRIDGE", "1", 0);
    // As the app: no session bus to start when the desktop has none.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    gchar* bus = runtime ? g_build_filename(runtime, "bus", nullptr) : nullptr;
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") && !(bus && g_file_test(bus, G_FILE_TEST_EXISTS)))
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    g_free(bus);
    gtk_init(&argc, &argv);
    gchar* data = g_build_filename(argv[6], "data", nullptr);
    gchar* cache = g_build_filename(argv[6], "cache", nullptr);
    auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                             data, "base-cache-directory", cache, nullptr));
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    const char* ignore[] = {"127.0.0.1", "localhost", nullptr};
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(argv[2], ignore);
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(argv[3], nullptr);
    if (!certificate) return 2;
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, argv[4]);

    GtkWidget* window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 375, 667);
    WebKitSettings* settings = webkit_settings_new_with_settings("hardware-acceleration-policy",
                                                                 WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    readText(view);
    gtk_main();
}
