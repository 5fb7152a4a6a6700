#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "web/FrameInfo.h"
#include "web/ScriptMessageHandler.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitJavascriptResult WebKitJavascriptResult;

namespace web {

enum class UserScriptInjectionTime { atDocumentStart, atDocumentEnd };

// The scripts and message handlers of the web views made with it. Handlers are
// held weakly and called on the main thread.
//
// The engine's message signal does not say which frame posted; every frame gets
// a small frame script at document start that wraps postMessage so that each
// message travels in an envelope with the frame's main-frame flag and URL and a
// per-controller secret, kept in the script's closure. A message without a valid
// envelope (a frame the script could not reach) counts as a sub-frame's with no URL.
//
// A message's frame goes to its handler's acceptsScriptMessage and its body through
// the body limits before the body is converted; the frame script measures the body
// too and posts its refusal in place of an oversize one. A refused body is never
// converted and writes one console line.
// The same script reports link taps and form submissions with the frame they
// happen in, and each navigation with the frame that is about to navigate, which
// the web views use to tell a sub-frame's navigation from the main frame's.
class UserContentController : public std::enable_shared_from_this<UserContentController> {
public:
    // Seen by the frame script just before a navigation: a link tap or form submission
    // (the frame is where it happened), or the navigation itself (the frame is the one
    // that navigates). A link or form in a frame that sends the whole page elsewhere also
    // says so (wholePage; the frame is where it happened): the page's own frame hears
    // nothing of a navigation that a frame from another origin starts.
    struct NavigationIntent {
        enum class Kind { link, form, navigation, wholePage };
        Kind kind = Kind::link;
        std::string url;
        FrameInfo frame;
    };

    static std::shared_ptr<UserContentController> create();
    ~UserContentController();
    UserContentController(const UserContentController&) = delete;
    UserContentController& operator=(const UserContentController&) = delete;

    // False (and nothing changes) when the name is empty or already registered.
    bool addScriptMessageHandler(std::weak_ptr<ScriptMessageHandler> handler, const std::string& name);
    void removeScriptMessageHandler(const std::string& name);
    // In registration order.
    std::vector<std::string> scriptMessageHandlerNames() const;

    void addUserScript(const std::string& source, UserScriptInjectionTime time, bool forMainFrameOnly);
    void removeAllUserScripts();

    WebKitUserContentManager* manager() const { return manager_; }

    // For the web views that use this controller.
    int addNavigationIntentListener(std::function<void(const NavigationIntent&)> listener);
    void removeNavigationIntentListener(int id);

private:
    UserContentController();
    struct Registration {
        std::string name;
        std::weak_ptr<ScriptMessageHandler> handler;
        unsigned long signal = 0;
    };
    struct UserScript {
        std::string source;
        UserScriptInjectionTime time;
        bool mainFrameOnly;
    };

    void installScripts();
    // The frame script's channel, registered before any page handler.
    void openChannel();
    void received(const std::string& name, WebKitJavascriptResult* result);
    static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, void* data);

    WebKitUserContentManager* manager_;
    std::string token_;
    std::vector<Registration> registrations_;
    std::vector<UserScript> userScripts_;
    std::map<int, std::function<void(const NavigationIntent&)>> intentListeners_;
    int nextListener_ = 1;
    unsigned long internalSignal_ = 0;
};

}  // namespace web
