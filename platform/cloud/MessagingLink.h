#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "cloud/MessagingError.h"
#include "cloud/MessagingServer.h"

typedef struct _xmpp_ctx_t xmpp_ctx_t;
typedef struct _xmpp_stanza_t xmpp_stanza_t;

namespace cloud {

// What a protocol extension (the rooms, the archive) uses of the connection it runs on: the
// stream, the replies awaited, the account. Every call is made on the connection's thread.
class MessagingLink {
public:
    // Called with the answering stanza, or with none and an error when the answer did not come in
    // time or the connection went away.
    using Pending = std::function<void(xmpp_stanza_t* stanza, std::optional<MessagingError> error)>;

    // The pause before a lost sign-in or room is tried again, doubled after each failure up to the longest.
    static constexpr std::chrono::milliseconds firstBackoff{500};
    static constexpr std::chrono::milliseconds longestBackoff{30000};

    virtual xmpp_ctx_t* context() const = 0;
    // The account's own name, which is also its name in every room.
    virtual const std::string& node() const = 0;
    virtual const MessagingServer& server() const = 0;
    // Signed in: commands may use the stream.
    virtual bool isOnline() const = 0;
    // The current connection's stream is up.
    virtual bool isConnected() const = 0;
    virtual std::string newId() = 0;
    // Sends the stanza and lets go of the caller's reference to it.
    virtual void send(xmpp_stanza_t* stanza) = 0;
    // Awaits the answer filed under key (a stanza id, or a name such as "join:" + room). A second
    // request under the same key before the first was answered displaces the first. An iq request
    // is filed before it is sent: only a reply from the address it went to answers it.
    virtual void expect(const std::string& key, Pending handler) = 0;
    // Hands the stanza to the handler awaiting key; false when none does.
    virtual bool answer(const std::string& key, xmpp_stanza_t* stanza) = 0;
    virtual bool awaits(const std::string& key) const = 0;

    std::string roomJid(const std::string& room) const { return room + "@" + server().conferenceDomain; }

protected:
    ~MessagingLink() = default;
};

}  // namespace cloud
