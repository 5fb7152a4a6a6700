#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/MessagingEvents.h"
#include "cloud/MessagingMessage.h"

namespace cloud {

class MessagingClient;
class MessagingConnection;

// A conversation of a messaging client: a handle by id; every operation goes
// through the client that made it and does nothing once that client is gone.
// Replies arrive on the main queue.
class MessagingConversation {
public:
    using BooleanCallback = MessagingDone;
    using MessagesCallback = std::function<void(std::vector<std::shared_ptr<MessagingMessage>> messages,
                                                std::optional<MessagingError> error)>;

    // Made by the client, with the connection it signs in on.
    MessagingConversation(std::string conversationId, std::weak_ptr<MessagingClient> client,
                          std::weak_ptr<MessagingConnection> connection);

    const std::string& conversationId() const { return conversationId_; }
    std::shared_ptr<MessagingClient> client() const { return client_.lock(); }

    void join(BooleanCallback callback);
    void quit(BooleanCallback callback);
    // Succeeds once the service has passed the message on to the other
    // members; the sender gets no copy of its own message.
    void sendMessage(std::shared_ptr<MessagingMessage> message, BooleanCallback callback);
    // The last `limit` messages (1 to 1000), oldest first.
    void queryMessagesWithLimit(int limit, MessagesCallback callback);

private:
    std::string conversationId_;
    std::weak_ptr<MessagingClient> client_;
    std::weak_ptr<MessagingConnection> connection_;
};

}  // namespace cloud
