/*
 * Ties one engine data manager and the web context built on it to a single object that sets their
 * network rules and clears their data. The factories make the manager, and the constructor takes
 * over its reference and derives the context and cookie store from it. Proxy settings and clearing
 * go to the manager, certificate exceptions to the context. Clearing is asynchronous: removeData
 * hands its completion to the engine on the heap, and onCleared passes it on to the main queue. A
 * single slot holds a view started ahead of time, filled by startWebProcess and emptied by
 * takeWaitingView.
 */
#include "web/WebsiteDataStore.h"

#include <webkit2/webkit2.h>

#include <utility>

#include "dispatch/MainQueue.h"
#include "foundation/Sandbox.h"
#include "web/Engine.h"

namespace web {

namespace {

// Takes back ownership of the function that removeData allocated, so it is freed here even when
// empty. The outcome of the clear is not read, so the completion runs after a failure too.
void onCleared(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::function<void()>> completion(static_cast<std::function<void()>*>(data));
    webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
    if (*completion) dispatch::async(std::move(*completion));
}

}  // namespace

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::defaultDataStore() {
    // Never destroyed: the engine is not torn down at exit.
    static auto* store = new std::shared_ptr<WebsiteDataStore>([] {
        // Evaluated once, on the first call; a sandbox home configured later does not change the
        // store.
        if (foundation::Sandbox::configuredHome()) {
            auto library = foundation::Sandbox::home() / "Library" / "WebKit";
            auto caches = foundation::Sandbox::caches() / "WebKit";
            return persistentDataStore(library.string(), caches.string());
        }
        return nonPersistentDataStore();
    }());
    return *store;
}

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::nonPersistentDataStore() {
    Engine::requireCanStart();
    return std::shared_ptr<WebsiteDataStore>(new WebsiteDataStore(webkit_website_data_manager_new_ephemeral()));
}

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::persistentDataStore(const std::string& dataFolder,
                                                                        const std::string& cacheFolder) {
    Engine::requireCanStart();
    auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                             dataFolder.c_str(), "base-cache-directory",
                                                             cacheFolder.c_str(), nullptr));
    return std::shared_ptr<WebsiteDataStore>(new WebsiteDataStore(manager));
}

WebsiteDataStore::WebsiteDataStore(WebKitWebsiteDataManager* manager)
    : manager_(manager),
      context_(webkit_web_context_new_with_website_data_manager(manager)),
      cookies_(webkit_website_data_manager_get_cookie_manager(manager)) {
    // Certificate errors always fail a load; they are never ignored.
    webkit_website_data_manager_set_tls_errors_policy(manager_, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_WEB_BROWSER);
}

WebsiteDataStore::~WebsiteDataStore() {
    // Null once takeWaitingView has handed the view over, so the new owner's reference is left
    // alone.
    if (waitingView_) g_object_unref(waitingView_);
    g_object_unref(context_);
    g_object_unref(manager_);
}

void WebsiteDataStore::startWebProcess() {
    Engine::requireStarted();
    // One view waits at a time: a second call does nothing until the first view is taken. Sinking
    // the floating reference below makes it the store's own, which takeWaitingView can then pass
    // on.
    if (waitingView_) return;
    // The engine starts a view's process with its first load, so the view loads an empty page.
    waitingView_ =
        WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, nullptr)));
    webkit_web_view_load_uri(waitingView_, "about:blank");
}

WebKitWebView* WebsiteDataStore::takeWaitingView() { return std::exchange(waitingView_, nullptr); }

bool WebsiteDataStore::isPersistent() const { return !webkit_website_data_manager_is_ephemeral(manager_); }

void WebsiteDataStore::removeData(WebsiteDataType types, std::chrono::system_clock::time_point since,
                                  std::function<void()> completion) {
    // The engine clears what was modified within a time span before now; 0 is everything.
    auto age = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now() - since);
    // The span is in microseconds: a `since` one hour ago gives 3,600,000,000. The epoch or
    // earlier gives 0, which is how removeAllCachedResponses, passing {}, clears regardless of
    // age.
    GTimeSpan span = since <= std::chrono::system_clock::time_point{} || age.count() < 0 ? 0 : age.count();
    // Must follow the line above, which turns a negative age into 0: without this, a date in the
    // future would clear everything.
    if (since > std::chrono::system_clock::now()) span = 1;  // nothing can be that new
    webkit_website_data_manager_clear(manager_, static_cast<WebKitWebsiteDataTypes>(types), span, nullptr, onCleared,
                                      new std::function<void()>(std::move(completion)));
}

void WebsiteDataStore::removeAllCachedResponses(std::function<void()> completion) {
    removeData(WebsiteDataType::memoryCache | WebsiteDataType::diskCache, {}, std::move(completion));
}

void WebsiteDataStore::setHttpProxy(const std::string& proxyUri, const std::vector<std::string>& ignoreHosts) {
    std::vector<const char*> ignore;
    for (const auto& host : ignoreHosts) ignore.push_back(host.c_str());
    // The engine expects a null-terminated array; with no hosts it holds just this null. The other
    // entries point into ignoreHosts, which outlives the call.
    ignore.push_back(nullptr);
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxyUri.c_str(), ignore.data());
    webkit_website_data_manager_set_network_proxy_settings(manager_, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

bool WebsiteDataStore::allowCertificateForHosts(const std::string& certificatePem,
                                                const std::vector<std::string>& hosts) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(certificatePem.c_str(), -1, &error);
    // Unreadable PEM returns before any host is touched, so a false result leaves the context
    // unchanged.
    if (!certificate) {
        g_clear_error(&error);
        return false;
    }
    for (const auto& host : hosts)
        webkit_web_context_allow_tls_certificate_for_host(context_, certificate, host.c_str());
    g_object_unref(certificate);
    return true;
}

}  // namespace web
