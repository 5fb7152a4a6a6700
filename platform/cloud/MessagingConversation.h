#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/MessagingClient.h"
#include "cloud/MessagingMessage.h"

namespace cloud {

// A conversation of a messaging client: a handle by id; every operation goes
// through the client that made it and does nothing once that client is gone.
// Replies arrive on the main queue.
class MessagingConversation {
public:
    using BooleanCallback = MessagingClient::BooleanCallback;
    using MessagesCallback = std::function<void(std::vector<std::shared_ptr<MessagingMessage>> messages,
                                                std::optional<MessagingError> error)>;

    MessagingConversation(std::string conversationId, std::weak_ptr<MessagingClient> client);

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
};

}  // namespace cloud
