/*
 * Turns a received libstrophe stanza into a MessagingMessage. The body and the typed element are
 * read independently, so a message can have either, both or neither. Both text readings go through
 * plainText, and a value that breaks a limit is cut (the body) or skipped (an attribute), with no
 * error reported.
 */
#include "cloud/MessagingStanza.h"

#include <strophe.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace cloud {

namespace {

std::string attribute(xmpp_stanza_t* stanza, const char* name) {
    const char* value = stanza ? xmpp_stanza_get_attribute(stanza, name) : nullptr;
    return value ? value : "";
}

// Cuts a UTF-8 text to at most limit bytes without splitting a character.
std::string cutUtf8(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

std::shared_ptr<MessagingMessage> MessagingStanza::decode(xmpp_stanza_t* stanza, const std::string& room,
                                                          const std::string& senderId) {
    auto message = std::make_shared<MessagingMessage>();
    message->conversationId = room;
    message->clientId = senderId;
    message->messageId = attribute(stanza, "id");
    if (auto* body = xmpp_stanza_get_child_by_name(stanza, "body")) {
        if (auto text = plainText(body)) message->text = cutUtf8(std::move(*text), maxTextBytes);
    }
    auto* typed = xmpp_stanza_get_child_by_name_and_ns(stanza, "typed", typedNamespace);
    if (!typed) return message;
    message->typed = true;
    const std::string code = attribute(typed, "type");
    char* end = nullptr;
    const long parsed = std::strtol(code.c_str(), &end, 10);
    // The whole text must be a number from -1000 to 1000: "7" gives 7, while "7x", "" and "1001"
    // give textType. On overflow strtol returns the limit of long, which the range check also
    // turns away.
    message->mediaType = (!code.empty() && end && *end == '\0' && parsed >= -1000 && parsed <= 1000)
                             ? static_cast<int>(parsed)
                             : MessagingMessage::textType;
    auto attributes = nlohmann::json::object();
    for (auto* entry = xmpp_stanza_get_children(typed); entry; entry = xmpp_stanza_get_next(entry)) {
        // Counts the attributes stored, not the entries seen, so skipped entries do not use up the
        // limit.
        if (attributes.size() >= maxAttributes) break;
        // The tag test has to come first, because a text node has no name to compare.
        if (!xmpp_stanza_is_tag(entry) || std::strcmp(xmpp_stanza_get_name(entry), "attribute") != 0) continue;
        const std::string name = attribute(entry, "name");
        // The first usable entry of a name wins; a later duplicate is ignored.
        if (name.empty() || name.size() > maxAttributeNameBytes || attributes.contains(name)) continue;
        auto value = plainText(entry);
        if (!value || value->size() > maxAttributeValueBytes) continue;
        attributes[name] = std::move(*value);
    }
    message->attributes = std::move(attributes);
    return message;
}

std::optional<std::string> MessagingStanza::plainText(xmpp_stanza_t* element) {
    std::string text;
    for (auto* child = xmpp_stanza_get_children(element); child; child = xmpp_stanza_get_next(child)) {
        // One nested element spoils the whole text, so the pieces gathered before it are not
        // returned.
        if (!xmpp_stanza_is_text(child)) return std::nullopt;
        const char* piece = xmpp_stanza_get_text_ptr(child);
        if (piece) text += piece;
    }
    return text;
}

}  // namespace cloud
