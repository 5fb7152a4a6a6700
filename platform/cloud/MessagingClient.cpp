/*
 * Joins the application's main thread to a messaging connection that works on its own thread.
 * Settings shared by the whole process, guarded by one mutex, supply the server and the key from
 * which an account's password is derived. Each client owns one connection; its events and replies
 * are passed to the main queue, where the delegate or the caller's callback is run. The settings
 * have to be in place before openWithForce, which reads them at that moment and refuses when they
 * are incomplete.
 */
#include "cloud/MessagingClient.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "cloud/MessagingClientDelegate.h"
#include "cloud/MessagingConnection.h"
#include "cloud/MessagingConversation.h"
#include "dispatch/MainQueue.h"

namespace cloud {

MessagingClient::Settings& MessagingClient::settings() {
    // Allocated once and never freed, so the settings and their mutex remain usable while other
    // static objects are being destroyed at exit.
    static Settings* settings = new Settings();
    return *settings;
}

void MessagingClient::setApplicationId(std::string applicationId, std::string clientKey) {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    s.applicationId = std::move(applicationId);
    s.clientKey = std::move(clientKey);
}

std::string MessagingClient::applicationId() {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    return s.applicationId;
}

std::string MessagingClient::clientKey() {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    return s.clientKey;
}

// Both values are read under one lock, so the answer never mixes an old id with a new key.
bool MessagingClient::isConfigured() {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    return !s.applicationId.empty() && !s.clientKey.empty();
}

void MessagingClient::setServer(MessagingServer server) {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    s.server = std::move(server);
}

// Hands out a copy, which the caller may change without touching the shared settings.
MessagingServer MessagingClient::server() {
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    return s.server;
}

// Derives the password instead of storing one: an HMAC-SHA256 keyed with the client key, written
// as 64 lowercase hex digits. The same id, key and member give the same password each time, so a
// change to the message format or the digits changes the password of every account.
std::string MessagingClient::accountPassword(const std::string& memberId) {
    std::string applicationId, clientKey;
    {
        // The lock covers just the two copies, taken together so that they belong to the same
        // configuration; the hashing runs without it.
        auto& s = settings();
        std::lock_guard lock(s.mutex);
        applicationId = s.applicationId;
        clientKey = s.clientKey;
    }
    // For the application "app1" and the member "tom" the signed text is "app1:tom".
    const std::string message = applicationId + ":" + memberId;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), clientKey.data(), static_cast<int>(clientKey.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half of the byte first: 0xA3 adds "a" and then "3".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0F];
    }
    return text;
}

// Afterwards isConfigured() is false, and openWithForce refuses until the settings are given
// again.
void MessagingClient::reset() {
    setApplicationId({}, {});
    setServer({});
}

std::shared_ptr<MessagingClient> MessagingClient::create(std::string clientId, std::string tag) {
    std::shared_ptr<MessagingClient> client(new MessagingClient(std::move(clientId), std::move(tag)));
    // The client owns the connection and the connection owns the event handlers, so a strong
    // pointer in them would form a cycle and neither would ever be freed.
    std::weak_ptr<MessagingClient> weak = client;
    // Events come on the connection's thread; each is handed to the main queue
    // and dropped there when the client has gone in between.
    auto event = [weak](std::function<void(MessagingClientDelegate&, MessagingClient&)> deliver) {
        dispatch::async([weak, deliver = std::move(deliver)] {
            if (auto client = weak.lock()) client->deliver(deliver);
        });
    };
    MessagingConnection::Events events;
    events.paused = [event] { event([](auto& d, auto& c) { d.clientPaused(c); }); };
    events.resuming = [event] { event([](auto& d, auto& c) { d.clientResuming(c); }); };
    events.resumed = [event] { event([](auto& d, auto& c) { d.clientResumed(c); }); };
    // Arguments are captured by value, because the connection's call has returned by the time the
    // main queue runs the handler. The conversation handle is made only then, from the client that
    // was found alive.
    events.unavailable = [event](std::string room, MessagingError error) {
        event([room, error](auto& d, auto& c) { d.conversationUnavailable(*c.conversationHandle(room), error); });
    };
    events.offline = [event](std::optional<MessagingError> error) {
        event([error](auto& d, auto& c) { d.clientOffline(c, error); });
    };
    // The message is shared and not copied; the captured pointer keeps it alive until the delegate
    // has seen it.
    events.message = [event](std::shared_ptr<MessagingMessage> message) {
        event([message](auto& d, auto& c) {
            auto conversation = c.conversationHandle(message->conversationId);
            if (message->isTyped()) {
                d.didReceiveTypedMessage(*conversation, *message);
            } else {
                d.didReceiveUntypedMessage(*conversation, *message);
            }
        });
    };
    events.kicked = [event](std::string room, std::string by) {
        event([room, by](auto& d, auto& c) { d.kickedFromConversation(*c.conversationHandle(room), by); });
    };
    events.membersRemoved = [event](std::string room, std::vector<std::string> ids, std::string by) {
        event([room, ids, by](auto& d, auto& c) { d.membersRemoved(*c.conversationHandle(room), ids, by); });
    };
    // Made last, because the finished set of handlers is moved into it.
    client->connection_ = std::make_shared<MessagingConnection>(client->clientId_, client->tag_, std::move(events));
    return client;
}

MessagingClient::MessagingClient(std::string clientId, std::string tag)
    : clientId_(std::move(clientId)), tag_(std::move(tag)) {}

MessagingClient::~MessagingClient() = default;

// The delegate is held weakly: an event that finds it gone is dropped, and one that finds it keeps
// it alive for the length of the call.
void MessagingClient::deliver(std::function<void(MessagingClientDelegate&, MessagingClient&)> event) {
    if (auto delegate = delegate_.lock()) event(*delegate, *this);
}

// Builds a new handle on each call, so two events of one conversation carry different objects;
// compare conversations by id and not by pointer.
std::shared_ptr<MessagingConversation> MessagingClient::conversationHandle(const std::string& conversationId) {
    return std::make_shared<MessagingConversation>(conversationId, weak_from_this(), connection_);
}

namespace {

// The reply goes to the main queue with the callback itself, so the connection's thread keeps
// nothing of it: what a callback holds (its caller, and through it this client) is let go on
// the main thread, never on the thread a client's last release would have to join.
MessagingClient::BooleanCallback onMainQueue(MessagingClient::BooleanCallback callback) {
    // Good for one call: the callback is moved out into the queued block, which is also why the
    // lambda has to be mutable.
    return [callback = std::move(callback)](bool succeeded, std::optional<MessagingError> error) mutable {
        dispatch::async([callback = std::move(callback), succeeded, error] {
            if (callback) callback(succeeded, error);
        });
    };
}

}  // namespace

void MessagingClient::openWithForce(BooleanCallback callback) {
    auto server = MessagingClient::server();
    if (!isConfigured() || server.domain.empty()) {
        // The refusal takes the same way through the main queue as a real reply, so a caller sees
        // one behaviour for both.
        return onMainQueue(std::move(callback))(false, MessagingError{"the messaging client is not configured"});
    }
    // Only the local copy is filled in: "example.org" gives "conference.example.org", while the
    // stored settings keep the empty value.
    if (server.conferenceDomain.empty()) server.conferenceDomain = "conference." + server.domain;
    // The service takes over an earlier session of the same account and
    // resource by itself (it sends that one a conflict), which is the force.
    connection_->open(accountPassword(clientId_), std::move(server), onMainQueue(std::move(callback)));
}

// Asks the service whether the conversation exists before giving out a handle, unlike
// conversationHandle, which makes one unchecked.
void MessagingClient::conversationWithId(const std::string& conversationId, ConversationCallback callback) {
    std::weak_ptr<MessagingClient> weak = weak_from_this();
    // Held weakly because the lookup's callback is handed to this same connection, which should
    // not be kept alive by its own pending request.
    std::weak_ptr<MessagingConnection> connection = connection_;
    connection_->lookUp(conversationId, [weak, connection, conversationId, callback = std::move(callback)](
                                            bool found, std::optional<MessagingError> error) mutable {
        dispatch::async([weak, connection, conversationId, callback = std::move(callback), found, error] {
            // Stays null when the conversation was not found, so callers must test it before use;
            // the error is passed on as it came.
            std::shared_ptr<MessagingConversation> conversation;
            if (found) conversation = std::make_shared<MessagingConversation>(conversationId, weak, connection);
            if (callback) callback(conversation, error);
        });
    });
}

// The answer arrives on the main queue, and an empty callback is accepted, as onMainQueue tests it
// before the call.
void MessagingClient::close(BooleanCallback callback) { connection_->close(onMainQueue(std::move(callback))); }

}  // namespace cloud
