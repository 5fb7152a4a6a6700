/*
 * Passes each conversation operation to the client's connection and brings the reply back to the
 * main queue. A call locks the weak connection and posts a command under the conversation's id;
 * the connection's thread carries it out and calls the wrapper given here, which hands the result
 * on to the caller's callback. When the connection no longer exists, nothing is sent and the
 * callback gets an error by the same queue. The handle itself keeps no record of joins or of
 * requests under way.
 */
#include "cloud/MessagingConversation.h"

#include "cloud/MessagingConnection.h"
#include "dispatch/MainQueue.h"

namespace cloud {

namespace {

MessagingError clientGone() { return MessagingError{"the messaging client is gone"}; }

// Each reply wrapper below moves the caller's callback on to the main queue, so the
// connection's thread never lets go of what the callback holds (see MessagingClient).

}  // namespace

// Both pointers are weak, so a handle that outlives its client keeps neither the client nor the
// connection's thread running. The operations test only `connection_`.
MessagingConversation::MessagingConversation(std::string conversationId, std::weak_ptr<MessagingClient> client,
                                             std::weak_ptr<MessagingConnection> connection)
    : conversationId_(std::move(conversationId)), client_(std::move(client)), connection_(std::move(connection)) {}

void MessagingConversation::join(BooleanCallback callback) {
    auto connection = connection_.lock();
    if (!connection)
        return dispatch::async([callback] {
            if (callback) callback(false, clientGone());
        });
    connection->join(conversationId_,
                     [callback = std::move(callback)](bool succeeded, std::optional<MessagingError> error) mutable {
                         // Without `mutable` the captured callback would be const and this move
                         // would silently copy it, leaving a copy to be destroyed on the
                         // connection's thread. Having given its callback away, the wrapper is
                         // good for one call.
                         dispatch::async([callback = std::move(callback), succeeded, error] {
                             if (callback) callback(succeeded, error);
                         });
                     });
}

void MessagingConversation::quit(BooleanCallback callback) {
    auto connection = connection_.lock();
    if (!connection)
        return dispatch::async([callback] {
            if (callback) callback(false, clientGone());
        });
    // Commands run in the order they were posted, so a quit called just after a join is handled
    // after it, though perhaps before the join is answered.
    connection->quit(conversationId_,
                     [callback = std::move(callback)](bool succeeded, std::optional<MessagingError> error) mutable {
                         dispatch::async([callback = std::move(callback), succeeded, error] {
                             if (callback) callback(succeeded, error);
                         });
                     });
}

void MessagingConversation::sendMessage(std::shared_ptr<MessagingMessage> message, BooleanCallback callback) {
    auto connection = connection_.lock();
    if (!connection)
        return dispatch::async([callback] {
            if (callback) callback(false, clientGone());
        });
    // The connection gets its own copy, so the caller may go on changing the message.
    std::shared_ptr<const MessagingMessage> copy;
    // Copied before the command is posted, while the caller still holds the message unchanged. A
    // null message stays null and is passed on as such.
    if (message) copy = std::make_shared<const MessagingMessage>(*message);
    connection->send(conversationId_, std::move(copy),
                     [callback = std::move(callback)](bool succeeded, std::optional<MessagingError> error) mutable {
                         dispatch::async([callback = std::move(callback), succeeded, error] {
                             if (callback) callback(succeeded, error);
                         });
                     });
}

void MessagingConversation::queryMessagesWithLimit(int limit, MessagesCallback callback) {
    auto connection = connection_.lock();
    if (!connection)
        return dispatch::async([callback] {
            // The list is empty on failure too, so only the error tells a failed query from a
            // conversation without messages.
            if (callback) callback({}, clientGone());
        });
    connection->query(conversationId_, limit,
                      [callback = std::move(callback)](std::vector<std::shared_ptr<MessagingMessage>> messages,
                                                       std::optional<MessagingError> error) mutable {
                          dispatch::async([callback = std::move(callback), messages = std::move(messages), error] {
                              if (callback) callback(messages, error);
                          });
                      });
}

}  // namespace cloud
