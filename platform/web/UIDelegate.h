#pragma once

#include <functional>
#include <memory>
#include <string>

#include "web/FrameInfo.h"
#include "web/NavigationAction.h"

namespace web {

class WebView;

// What a page asks of the interface, on the main thread. Held weakly.
class UIDelegate {
public:
    virtual ~UIDelegate() = default;

    // A page's alert(): the page's script waits until `completion` runs. Without a
    // delegate, or when the delegate drops the completion, the alert is dismissed.
    virtual void runJavaScriptAlertPanel(WebView&, const std::string& /*message*/, const FrameInfo&,
                                         std::function<void()> completion) {
        completion();
    }
    // A link or script asks for another window. Answer a web view made with
    // WebView::createForNewWindow(webView, ...) to show it, or nullptr for none.
    virtual std::shared_ptr<WebView> createWebView(WebView&, const NavigationAction&) { return nullptr; }
};

}  // namespace web
