#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cloud/MessagingError.h"

namespace cloud {

class MessagingClient;
class MessagingConversation;
class MessagingMessage;

// What a messaging client reports, always on the main queue. Every event has
// an empty default so that a delegate overrides only what it handles.
class MessagingClientDelegate {
public:
    virtual ~MessagingClientDelegate() = default;

    // The connection was lost; the client reconnects by itself.
    virtual void clientPaused(MessagingClient&) {}
    // A reconnection attempt starts.
    virtual void clientResuming(MessagingClient&) {}
    // The connection is back and every conversation the client is in is joined again. Comes
    // only after a pause or an unavailable conversation, once all of it is back.
    virtual void clientResumed(MessagingClient&) {}
    // The client is in this conversation but the service would not take it back (after a
    // reconnection, say, the server had lost the room). Until the client is back in it, sends
    // there fail; it tries again with its back-off and reports clientResumed once it is in.
    virtual void conversationUnavailable(MessagingConversation&, const MessagingError&) {}
    virtual void didReceiveTypedMessage(MessagingConversation&, const MessagingMessage&) {}
    virtual void didReceiveUntypedMessage(MessagingConversation&, const MessagingMessage&) {}
    // This client was removed from the conversation; `byClientId` is empty when the service does not say who did it.
    virtual void kickedFromConversation(MessagingConversation&, const std::string& /*byClientId*/) {}
    // Other members were removed from the conversation.
    virtual void membersRemoved(MessagingConversation&, const std::vector<std::string>& /*clientIds*/,
                                const std::string& /*byClientId*/) {}
    // Another sign-in with the same id took over, or the service refused this
    // one for good; the client does not reconnect.
    virtual void clientOffline(MessagingClient&, const std::optional<MessagingError>&) {}
};

}  // namespace cloud
