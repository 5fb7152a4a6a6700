/*
 * Connects the engine's script messages to C++ handlers and listeners. An injected script wraps
 * postMessage so that messages arrive in an envelope carrying token_. onMessage finds the
 * controller through SignalData and calls received, which opens the envelope and sends reports
 * from the internal channel to the intent listeners and page messages to the handler registered
 * under their name. The frame script gives up when the internal channel is absent, so adding a
 * handler or a listener opens that channel first. Changing the user scripts rebuilds the whole
 * list, with the frame script in front.
 */
#include "web/UserContentController.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <fstream>

#include "foundation/Console.h"
#include "web/JsValue.h"
#include "web/MessageBodyLimit.h"
#include "web/MessageEnvelope.h"

namespace web {

namespace {

// The frame script's own channel for navigation intents.
constexpr const char* kInternalName = "qvFrameChannel";

// Sixteen bytes become 32 lowercase hex digits. That alphabet holds no quote or backslash, so
// frameScript can paste the token into a JavaScript string literal without escaping it.
std::string randomToken() {
    std::array<unsigned char, 16> bytes{};
    std::ifstream random("/dev/urandom", std::ios::binary);
    random.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
    static const char* digits = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // High half first, then low half: the byte 0xA7 adds "a" and then "7", and 0x05 adds "05",
        // so the length does not depend on the values.
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

// Runs before the page's own scripts in every frame. Everything it relies on is
// captured first, so that page scripts that replace built-ins later cannot change
// what it reports; the secret lives only in this closure.
std::string frameScript(const std::string& token) {
    // The script is assembled from raw literals with three pieces spliced in: the channel name and
    // the token inside quotes, and the measuring script as a bare expression assigned to a
    // variable. A new piece that could contain a quote would need escaping here.
    return R"JS((function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers[")JS" +
           std::string(kInternalName) + R"JS("];
  if (!channel) return;
  var token = ")JS" +
           token +
           R"JS(";
  var apply = Reflect.apply;
  var proto = Object.getPrototypeOf(channel);
  var post = proto.postMessage;
  var documentUrl = Object.getOwnPropertyDescriptor(Document.prototype, "URL").get;
  var closest = Element.prototype.closest;
  var doc = document;
  var isMain = window.top === window;
  var measure = )JS" +
           MessageBodyLimit::measureScript() + R"JS(;
  function envelope(kind, body, refused) {
    return { qvFrameToken: token, kind: kind, isMainFrame: isMain, url: apply(documentUrl, doc, []), body: body,
             refused: refused };
  }
  // A body over the limits never leaves the page: the app gets the refusal in its place.
  function refusalOf(body) {
    try { return measure(body); } catch (e) { return "unreadable"; }
  }
  Object.defineProperty(proto, "postMessage", {
    value: function postMessage(body) {
      var refused = refusalOf(body);
      return apply(post, this, [envelope("message", refused ? undefined : body, refused)]);
    },
    writable: true, configurable: true
  });
  function intent(kind, url) {
    try {
      var text = String(url);
      if (!refusalOf(text)) apply(post, channel, [envelope(kind, text, "")]);
    } catch (e) {}
  }
  // Whether a link or form of this frame sends the whole page elsewhere: its target, or the
  // document's default one, names the top (target names ignore ASCII case).
  var getAttribute = Element.prototype.getAttribute;
  var querySelector = Document.prototype.querySelector;
  function leavesWholePage(element) {
    if (isMain) return false;
    var name = apply(getAttribute, element, ["target"]);
    if (!name) {
      var base = apply(querySelector, doc, ["base[target]"]);
      name = base ? apply(getAttribute, base, ["target"]) : "";
    }
    name = String(name).toLowerCase();
    return name === "_top" || (name === "_parent" && window.parent === window.top);
  }
  doc.addEventListener("click", function (event) {
    var target = event.target;
    if (!target || target.nodeType !== 1) return;
    var link = apply(closest, target, ["a[href], area[href]"]);
    if (!link) return;
    intent("link", link.href);
    if (leavesWholePage(link)) intent("whole-page", link.href);
  }, true);
  doc.addEventListener("submit", function (event) {
    var form = event.target;
    if (!form || !form.action) return;
    intent("form", form.action);
    if (leavesWholePage(form)) intent("whole-page", form.action);
  }, true);
  // The frame that is about to navigate says so, whoever started it: a link, a form,
  // or a script setting its location. A new frame's first load and a navigation that
  // another origin starts here have no such report.
  var navigation = window.navigation;
  if (!navigation) return;
  var getter = function (proto, name) { return Object.getOwnPropertyDescriptor(proto, name).get; };
  var destinationOf = getter(NavigateEvent.prototype, "destination");
  var hashChangeOf = getter(NavigateEvent.prototype, "hashChange");
  var urlOf = getter(NavigationDestination.prototype, "url");
  var sameDocumentOf = getter(NavigationDestination.prototype, "sameDocument");
  apply(EventTarget.prototype.addEventListener, navigation, ["navigate", function (event) {
    try {
      var destination = apply(destinationOf, event, []);
      // History entries the page writes itself (pushState) load nothing.
      if (apply(sameDocumentOf, destination, []) && !apply(hashChangeOf, event, [])) return;
      intent("navigation", apply(urlOf, destination, []));
    } catch (e) {}
  }]);
})();)JS";
}

// User data of one signal connection. The name is stored because the callback's arguments do not
// include it, and the weak pointer keeps a connection from holding its controller alive, which
// would stop the destructor from ever disconnecting it.
struct SignalData {
    std::weak_ptr<UserContentController> controller;
    std::string name;
};

}  // namespace

// The constructor is private, so std::make_shared cannot reach it. The object has to be owned by a
// shared_ptr, since the signal connections take weak_from_this().
std::shared_ptr<UserContentController> UserContentController::create() {
    return std::shared_ptr<UserContentController>(new UserContentController());
}

// The token must exist before installScripts puts it into the frame script. No signal is connected
// here: weak_from_this() is still empty during construction, and a connection made now could never
// find its controller.
UserContentController::UserContentController() : manager_(webkit_user_content_manager_new()), token_(randomToken()) {
    installScripts();
}

// Disconnecting drops the closure and with it the SignalData. The manager is released last because
// the calls before it still use it, and it may live on in a web view that holds its own reference.
UserContentController::~UserContentController() {
    for (auto& registration : registrations_) {
        g_signal_handler_disconnect(manager_, registration.signal);
        webkit_user_content_manager_unregister_script_message_handler(manager_, registration.name.c_str());
    }
    if (internalSignal_) {
        g_signal_handler_disconnect(manager_, internalSignal_);
        webkit_user_content_manager_unregister_script_message_handler(manager_, kInternalName);
    }
    g_object_unref(manager_);
}

// Rebuilds the manager's script list from token_ and userScripts_, so it can be called again after
// any change to them. The new list applies to documents loaded afterwards; scripts that already
// ran are not undone.
void UserContentController::installScripts() {
    webkit_user_content_manager_remove_all_scripts(manager_);
    auto add = [this](const std::string& source, WebKitUserContentInjectedFrames frames,
                      WebKitUserScriptInjectionTime time) {
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), frames, time, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager_, script);
        // The manager took its own reference when the script was added, so the one from
        // webkit_user_script_new is given up here.
        webkit_user_script_unref(script);
    };
    // Added before the user scripts, because those set to document start could otherwise replace
    // built-ins before the frame script has captured them.
    add(frameScript(token_), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
    for (const auto& script : userScripts_) {
        add(script.source,
            script.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            script.time == UserScriptInjectionTime::atDocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                                    : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
    }
}

// The locked pointer keeps the controller alive until received returns, even if a handler lets go
// of the last outside reference. A message that comes after the controller is gone is dropped.
void UserContentController::onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, void* data) {
    auto* signalData = static_cast<SignalData*>(data);
    if (auto controller = signalData->controller.lock()) controller->received(signalData->name, result);
}

// GLib calls this when the closure is finalized, so SignalData lives exactly as long as its
// connection and must not be deleted anywhere else.
static void freeSignalData(void* data, GClosure*) { delete static_cast<SignalData*>(data); }

void UserContentController::openChannel() {
    // GLib handler ids are above zero, so zero means the channel is not open yet. Once opened it
    // stays open until the destructor, even when the last handler or listener is removed.
    if (internalSignal_) return;
    // The part after "::" is the signal's detail and limits the callback to messages posted under
    // that name. Connecting comes before registering, so a message cannot arrive while nobody is
    // connected.
    internalSignal_ = g_signal_connect_data(
        manager_, (std::string("script-message-received::") + kInternalName).c_str(), G_CALLBACK(onMessage),
        new SignalData{weak_from_this(), kInternalName}, freeSignalData, GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler(manager_, kInternalName);
}

bool UserContentController::addScriptMessageHandler(std::weak_ptr<ScriptMessageHandler> handler,
                                                    const std::string& name) {
    // The internal name is refused as well: a page handler under it would share the channel that
    // carries the navigation reports.
    if (name.empty() || name == kInternalName) return false;
    if (std::any_of(registrations_.begin(), registrations_.end(), [&](auto& r) { return r.name == name; })) {
        return false;
    }
    // The channel has to be among the page's message handlers when the frame script runs. Its
    // postMessage wrapper sits on the prototype the handlers share, so this one channel is enough
    // to wrap the others too.
    openChannel();
    Registration registration;
    registration.name = name;
    registration.handler = std::move(handler);
    registration.signal =
        g_signal_connect_data(manager_, ("script-message-received::" + name).c_str(), G_CALLBACK(onMessage),
                              new SignalData{weak_from_this(), name}, freeSignalData, GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler(manager_, name.c_str());
    registrations_.push_back(std::move(registration));
    return true;
}

// An unknown name changes nothing. After a removal the name is free again and can be given to
// another handler.
void UserContentController::removeScriptMessageHandler(const std::string& name) {
    auto it = std::find_if(registrations_.begin(), registrations_.end(), [&](auto& r) { return r.name == name; });
    if (it == registrations_.end()) return;
    g_signal_handler_disconnect(manager_, it->signal);
    webkit_user_content_manager_unregister_script_message_handler(manager_, name.c_str());
    registrations_.erase(it);
}

std::vector<std::string> UserContentController::scriptMessageHandlerNames() const {
    std::vector<std::string> names;
    for (const auto& r : registrations_) names.push_back(r.name);
    return names;
}

void UserContentController::addUserScript(const std::string& source, UserScriptInjectionTime time,
                                          bool forMainFrameOnly) {
    userScripts_.push_back({source, time, forMainFrameOnly});
    // The new script goes last, so user scripts with the same injection time are added in the
    // order they were given.
    installScripts();
}

void UserContentController::removeAllUserScripts() {
    userScripts_.clear();
    installScripts();
}

int UserContentController::addNavigationIntentListener(std::function<void(const NavigationIntent&)> listener) {
    // Ids count up from 1 and are not handed out again after a removal, so an old id cannot remove
    // a later listener.
    int id = nextListener_++;
    intentListeners_[id] = std::move(listener);
    // Opened here too, so that navigation reports arrive even when the app registers no message
    // handler of its own.
    openChannel();
    return id;
}

void UserContentController::removeNavigationIntentListener(int id) { intentListeners_.erase(id); }

// Nothing of a message's body is converted or copied out of the engine before its
// frame, its origin and its size have passed.
void UserContentController::received(const std::string& name, WebKitJavascriptResult* result) {
    auto envelope = MessageEnvelope::open(webkit_javascript_result_get_js_value(result), token_);
    if (name == kInternalName) {
        // Unlike a page message, a report without a valid envelope is dropped: its frame is the
        // whole point, and without the token nothing vouches for it.
        if (!envelope.sealed || envelope.refusal) return;
        NavigationIntent intent;
        if (envelope.kind == "link") {
            intent.kind = NavigationIntent::Kind::link;
        } else if (envelope.kind == "form") {
            intent.kind = NavigationIntent::Kind::form;
        } else if (envelope.kind == "navigation") {
            intent.kind = NavigationIntent::Kind::navigation;
        } else if (envelope.kind == "whole-page" && !envelope.frame.isMainFrame) {
            // Only a sub-frame can send the whole page elsewhere from outside, so this kind from a
            // main frame falls through to the last branch and is dropped.
            intent.kind = NavigationIntent::Kind::wholePage;
        } else {
            return;
        }
        auto url = MessageEnvelope::boundedText(envelope.body.get());
        if (!url) return;
        intent.url = *url;
        intent.frame = envelope.frame;
        // The loop walks a copy, so a listener that adds or removes entries changes the map
        // without disturbing the iteration.
        auto listeners = intentListeners_;
        for (auto& [id, listener] : listeners) listener(intent);
        return;
    }
    // Under a page handler's name a valid envelope must be of kind "message". One that is not
    // sealed goes on, with the frame that MessageEnvelope gave it.
    if (envelope.sealed && envelope.kind != "message") return;
    auto it = std::find_if(registrations_.begin(), registrations_.end(), [&](auto& r) { return r.name == name; });
    if (it == registrations_.end()) return;
    auto handler = it->handler.lock();
    // An expired handler loses its messages, but its registration stays: the name still counts as
    // taken until removeScriptMessageHandler is called for it.
    if (!handler || !handler->acceptsScriptMessage(envelope.frame)) return;
    // A refusal sent by the frame script wins, since the body was then left out of the envelope.
    // Otherwise the body is measured here, which also covers messages that never went through the
    // script.
    auto refusal = envelope.refusal ? envelope.refusal : MessageBodyLimit::check(envelope.body.get());
    if (refusal) {
        foundation::Console::print("page message \"" + name + "\" refused: " + MessageBodyLimit::describe(*refusal));
        return;
    }
    auto self = shared_from_this();
    handler->didReceiveScriptMessage(*this, ScriptMessage{name, jsValueToJson(envelope.body.get()), envelope.frame});
}

}  // namespace web
