#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <optional>
#include <string>

#include "cloud/MessagingServer.h"

namespace bench {

// The least a chat member needs, written straight on a socket: STARTTLS, PLAIN sign-in,
// a resource, the room, and group messages out and in, on the calling thread with no
// library, queue or event loop between the socket and the caller. The chat benchmark
// times it beside the app's client, against the same server, as the floor to compare with.
// Exits the program when the server does not answer as a chat server would.
class RawChatClient {
public:
    RawChatClient(const cloud::MessagingServer& server, const std::string& user, const std::string& password);
    ~RawChatClient();
    RawChatClient(const RawChatClient&) = delete;
    RawChatClient& operator=(const RawChatClient&) = delete;

    void join(const std::string& roomJid, const std::string& nick);
    // Sends the stanza as it is; the caller writes it.
    void send(const std::string& stanza);
    // Reads until `marker` has come in; the time it was read, or nothing after `timeout`.
    std::optional<std::chrono::steady_clock::time_point> awaitText(const std::string& marker,
                                                                   std::chrono::milliseconds timeout);
    struct Body {
        std::string text;
        std::chrono::steady_clock::time_point readAt;
    };
    // Reads until a message body has come in: its text and the time it was read, or nothing after `timeout`.
    std::optional<Body> nextBody(std::chrono::milliseconds timeout);

private:
    void write(const std::string& text);
    // Reads until `marker` is in what was read since the last call, and drops what came before it.
    void expect(const std::string& marker);
    bool readSome(int timeoutMs);
    bool readBefore(std::chrono::steady_clock::time_point deadline);
    void openStream();

    const cloud::MessagingServer server_;
    int socket_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* tls_ = nullptr;
    std::string received_;
    // When the last read brought bytes in.
    std::chrono::steady_clock::time_point readAt_;
};

}  // namespace bench
