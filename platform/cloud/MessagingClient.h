#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cloud/MessagingError.h"
#include "cloud/MessagingEvents.h"
#include "cloud/MessagingServer.h"

namespace cloud {

class MessagingClientDelegate;
class MessagingConnection;
class MessagingConversation;
class MessagingMessage;

// The real-time messaging client. The class keeps the process-wide settings
// (the application id and client key given at start-up, and where the service
// is), and each instance is one member's sign-in under a tag. The service is
// XMPP: the member id is the account, the tag the resource, a conversation a
// multi-user chat room. The I/O runs on the client's own thread; every reply
// and every delegate event arrives on the main queue. Use instances from the
// main thread; the settings from any.
class MessagingClient : public std::enable_shared_from_this<MessagingClient> {
public:
    using BooleanCallback = MessagingDone;
    using ConversationCallback =
        std::function<void(std::shared_ptr<MessagingConversation> conversation, std::optional<MessagingError> error)>;

    // --- Settings. Neither the key nor the passwords derived from it are ever printed.
    static void setApplicationId(std::string applicationId, std::string clientKey);
    static std::string applicationId();
    static std::string clientKey();
    static bool isConfigured();
    static void setServer(MessagingServer server);
    static MessagingServer server();
    // The service password of a member's account: lowercase hex
    // HMAC-SHA256(clientKey, applicationId + ":" + memberId). The service holds
    // an account only under this password, so no one can claim a member id
    // without the key; the platform provisions accounts with the same rule.
    static std::string accountPassword(const std::string& memberId);
    // Forgets everything; for tests.
    static void reset();

    // --- One sign-in.
    static std::shared_ptr<MessagingClient> create(std::string clientId, std::string tag);
    ~MessagingClient();
    MessagingClient(const MessagingClient&) = delete;
    MessagingClient& operator=(const MessagingClient&) = delete;

    const std::string& clientId() const { return clientId_; }
    const std::string& tag() const { return tag_; }
    // Held weakly.
    void setDelegate(std::weak_ptr<MessagingClientDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<MessagingClientDelegate> delegate() const { return delegate_.lock(); }

    // Signs in, forcing: an earlier session of the same id and tag is taken
    // over and goes offline. Fails when the settings are incomplete, the
    // service is unreachable or refuses the credentials.
    void openWithForce(BooleanCallback callback);
    // Looks the conversation up on the service: a conversation when it exists,
    // none (and no error) when it does not, an error when the lookup failed.
    void conversationWithId(const std::string& conversationId, ConversationCallback callback);
    // Signs out cleanly; no events follow.
    void close(BooleanCallback callback);

private:
    MessagingClient(std::string clientId, std::string tag);
    void deliver(std::function<void(MessagingClientDelegate&, MessagingClient&)> event);
    std::shared_ptr<MessagingConversation> conversationHandle(const std::string& conversationId);

    struct Settings {
        std::mutex mutex;
        std::string applicationId;
        std::string clientKey;
        MessagingServer server;
    };
    static Settings& settings();

    std::string clientId_;
    std::string tag_;
    std::weak_ptr<MessagingClientDelegate> delegate_;
    // Shared with the conversations, which hold it weakly: it goes with the client.
    std::shared_ptr<MessagingConnection> connection_;
};

}  // namespace cloud
