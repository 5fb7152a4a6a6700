#include "cloud/MessagingConversation.h"

#include "cloud/MessagingConnection.h"
#include "dispatch/MainQueue.h"

namespace cloud {

namespace {

MessagingError clientGone() { return MessagingError{"the messaging client is gone"}; }

// Each reply wrapper below moves the caller's callback on to the main queue, so the
// connection's thread never lets go of what the callback holds (see MessagingClient).

}  // namespace

MessagingConversation::MessagingConversation(std::string conversationId, std::weak_ptr<MessagingClient> client)
    : conversationId_(std::move(conversationId)), client_(std::move(client)) {}

void MessagingConversation::join(BooleanCallback callback) {
    auto client = client_.lock();
    if (!client)
        return dispatch::async([callback] {
            if (callback) callback(false, clientGone());
        });
    client->connection_->join(
        conversationId_, [callback = std::move(callback)](bool succeeded, std::optional<MessagingError> error) mutable {
            dispatch::async([callback = std::move(callback), succeeded, error] {
                if (callback) callback(succeeded, error);
            });
        });
}

void MessagingConversation::quit(BooleanCallback callback) {
    auto client = client_.lock();
    if (!client)
        return dispatch::async([callback] {
            if (callback) callback(false, clientGone());
        });
    client->connection_->quit(
        conversationId_, [callback = std::move(callback)](bool succeeded, std::optional<MessagingError> error) mutable {
            dispatch::async([callback = std::move(callback), succeeded, error] {
                if (callback) callback(succeeded, error);
            });
        });
}

void MessagingConversation::sendMessage(std::shared_ptr<MessagingMessage> message, BooleanCallback callback) {
    auto client = client_.lock();
    if (!client)
        return dispatch::async([callback] {
            if (callback) callback(false, clientGone());
        });
    // The connection gets its own copy, so the caller may go on changing the message.
    std::shared_ptr<const MessagingMessage> copy;
    if (message) copy = std::make_shared<const MessagingMessage>(*message);
    client->connection_->send(
        conversationId_, std::move(copy),
        [callback = std::move(callback)](bool succeeded, std::optional<MessagingError> error) mutable {
            dispatch::async([callback = std::move(callback), succeeded, error] {
                if (callback) callback(succeeded, error);
            });
        });
}

void MessagingConversation::queryMessagesWithLimit(int limit, MessagesCallback callback) {
    auto client = client_.lock();
    if (!client)
        return dispatch::async([callback] {
            if (callback) callback({}, clientGone());
        });
    client->connection_->query(
        conversationId_, limit,
        [callback = std::move(callback)](std::vector<std::shared_ptr<MessagingMessage>> messages,
                                         std::optional<MessagingError> error) mutable {
            dispatch::async([callback = std::move(callback), messages = std::move(messages), error] {
                if (callback) callback(messages, error);
            });
        });
}

}  // namespace cloud
