/*
 * Builds a typed text message, leaving sender, ids and time at their defaults; without attributes
 * it still carries an empty JSON object, not an absent one.
 */
#include "cloud/MessagingMessage.h"

namespace cloud {

std::shared_ptr<MessagingMessage> MessagingMessage::messageWithText(
    std::string text, const std::map<std::string, std::string>& attributes) {
    auto message = std::make_shared<MessagingMessage>();
    message->typed = true;
    message->mediaType = textType;
    message->text = std::move(text);
    auto object = nlohmann::json::object();
    for (const auto& [name, value] : attributes) object[name] = value;
    message->attributes = std::move(object);
    return message;
}

}  // namespace cloud
