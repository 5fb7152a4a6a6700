#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "cloud/MessagingMessage.h"

typedef struct _xmpp_stanza_t xmpp_stanza_t;

namespace cloud {

// How a room message's content reads off the wire: the body, and for a typed
// message the project's own element with the type code and the attributes.
class MessagingStanza {
public:
    // The element of a typed message: <typed xmlns=... type="N"><attribute name="k">v</attribute>...</typed>.
    static constexpr const char* typedNamespace = "urn:x-quovanta:messaging:0";

    // What a received message may carry; anything beyond is cut or dropped, so a
    // hostile sender cannot make a receiver hold or show unbounded data.
    static constexpr std::size_t maxTextBytes = 64 * 1024;
    static constexpr std::size_t maxAttributes = 32;
    static constexpr std::size_t maxAttributeNameBytes = 128;
    static constexpr std::size_t maxAttributeValueBytes = 8 * 1024;

    // The message a <message> stanza carries, in the given room, from senderId as the
    // room vouches for it (empty when it does not). Never fails: whatever is unusable
    // is left out.
    static std::shared_ptr<MessagingMessage> decode(xmpp_stanza_t* stanza, const std::string& room,
                                                    const std::string& senderId);

    // The text of an element made of text only; nothing when it holds elements.
    static std::optional<std::string> plainText(xmpp_stanza_t* element);
};

}  // namespace cloud
