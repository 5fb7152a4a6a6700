#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace cloud {

// One chat message. A typed message carries an integer type code and an
// attribute dictionary besides its text; an untyped one only text. Received
// messages come from another party: `clientId` is the sender as the service
// vouches for it (empty when it cannot), and `attributes` holds what arrived,
// so a value that is not a string stays visible as such to the reader.
class MessagingMessage {
public:
    // The type code of a typed text message.
    static constexpr int textType = -1;

    // A typed text message to send.
    static std::shared_ptr<MessagingMessage> messageWithText(std::string text,
                                                             const std::map<std::string, std::string>& attributes);

    bool isTyped() const { return typed; }

    bool typed = false;
    int mediaType = textType;
    std::optional<std::string> text;
    // An object, or absent.
    std::optional<nlohmann::json> attributes;
    std::string clientId;
    std::string conversationId;
    std::string messageId;
    // Milliseconds since 1970 when the service stamped it; 0 when unknown.
    std::int64_t sendTimestamp = 0;
};

}  // namespace cloud
