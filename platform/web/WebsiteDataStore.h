#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "web/HttpCookieStore.h"
#include "web/WebsiteDataType.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace web {

// Where web views keep cookies, caches and storage, with the engine's network
// settings for them. Web views made with one store share its engine context
// (each web view still gets its own web process, the first one perhaps the
// process started ahead of it). Main thread.
class WebsiteDataStore {
public:
    // Persistent under the app's sandbox (Library/WebKit and Library/Caches/WebKit)
    // when a sandbox home is configured at first use; in memory otherwise.
    static std::shared_ptr<WebsiteDataStore> defaultDataStore();
    // Nothing is written to disk.
    static std::shared_ptr<WebsiteDataStore> nonPersistentDataStore();
    static std::shared_ptr<WebsiteDataStore> persistentDataStore(const std::string& dataFolder,
                                                                 const std::string& cacheFolder);
    ~WebsiteDataStore();
    WebsiteDataStore(const WebsiteDataStore&) = delete;
    WebsiteDataStore& operator=(const WebsiteDataStore&) = delete;

    bool isPersistent() const;
    HttpCookieStore& httpCookieStore() { return cookies_; }

    // Removes the data of `types` for every site that was modified at or after
    // `since`; the completion runs on the main queue.
    void removeData(WebsiteDataType types, std::chrono::system_clock::time_point since,
                    std::function<void()> completion);
    // Drops every cached response (memory and disk caches).
    void removeAllCachedResponses(std::function<void()> completion = {});

    // Sends every request through an HTTP proxy ("http://127.0.0.1:port"), except
    // for the hosts listed. For tests and the demo, whose fixtures answer under the
    // platform's host names.
    void setHttpProxy(const std::string& proxyUri, const std::vector<std::string>& ignoreHosts = {});
    // Accepts this exact server certificate (PEM) for each of the hosts. Certificate
    // errors stay fatal everywhere else. Only tests and the demo call it, for their
    // fixtures' throw-away certificates; false when the PEM cannot be read.
    bool allowCertificateForHosts(const std::string& certificatePem, const std::vector<std::string>& hosts);

    // Starts a web process now, for the next web view made with this store: the engine
    // takes a few hundred milliseconds to start one, which then pass while the app
    // prepares its screens, not after the first page is asked for. The process waits
    // behind a hidden engine view on an empty page.
    void startWebProcess();
    // The hidden view whose process startWebProcess() started, handed over once (the
    // caller takes the reference); null when none waits.
    WebKitWebView* takeWaitingView();

    WebKitWebContext* context() const { return context_; }
    WebKitWebsiteDataManager* manager() const { return manager_; }

private:
    explicit WebsiteDataStore(WebKitWebsiteDataManager* manager);

    WebKitWebsiteDataManager* manager_;
    WebKitWebContext* context_;
    HttpCookieStore cookies_;
    WebKitWebView* waitingView_ = nullptr;
};

}  // namespace web
