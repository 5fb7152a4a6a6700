/*
 * Speaks just enough XMPP over a blocking socket to sign in, join a room and exchange stanzas on
 * the calling thread. The constructor runs the whole sign-in: plain stream, STARTTLS, TLS
 * handshake, PLAIN authentication, then the resource. Incoming bytes collect in one text buffer,
 * which the waiting methods search for literal text without parsing XML, erasing what they pass. A
 * failed read or write, or a missing sign-in or join answer, ends the process; a timeout in the
 * public waiting methods only returns nothing.
 */
#include "RawChatClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "raw chat client: %s\n", what.c_str());
    std::exit(1);
}

std::string base64(const std::string& bytes) {
    // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: 10 bytes in need 4 * (12 /
    // 3) + 1 = 17, and the resize keeps 16.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(length));
    return text;
}

}  // namespace

RawChatClient::RawChatClient(const cloud::MessagingServer& server, const std::string& user,
                             const std::string& password)
    : server_(server) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.port));
    if (socket_ < 0 || ::inet_pton(AF_INET, server.address.c_str(), &address.sin_addr) != 1 ||
        ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        fail("cannot connect to " + server.address);
    // Without this, Nagle's algorithm could hold back a small stanza and distort the timings.
    int on = 1;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    openStream();
    expect("</stream:features>");
    write("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
    expect("<proceed");
    // Plaintext left from before the handshake must not satisfy a wait on the encrypted stream.
    received_.clear();
    context_ = SSL_CTX_new(TLS_client_method());
    if (!context_ || SSL_CTX_load_verify_locations(context_, server.caFile.c_str(), nullptr) != 1)
        fail("cannot load " + server.caFile);
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    tls_ = SSL_new(context_);
    SSL_set_fd(tls_, socket_);
    SSL_set_tlsext_host_name(tls_, server.domain.c_str());
    // The connection goes to the numeric address, but the certificate must match the domain.
    SSL_set1_host(tls_, server.domain.c_str());
    if (SSL_connect(tls_) != 1) fail("the TLS handshake failed");

    // XMPP starts a new stream after TLS and again after sign-in, each with its own features.
    openStream();
    expect("</stream:features>");
    // PLAIN is an empty authorisation identity, NUL, user, NUL, password; a "\0" literal would
    // convert to an empty string and lose the separators.
    write("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>" +
          base64(std::string(1, '\0') + user + std::string(1, '\0') + password) + "</auth>");
    expect("<success");
    openStream();
    expect("</stream:features>");
    write("<iq type='set' id='bind'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><resource>raw</resource></bind></iq>");
    expect("</iq>");
}

RawChatClient::~RawChatClient() {
    if (tls_) {
        // Goes out through TLS, so it must precede SSL_free, which leaves the descriptor open for
        // the close below.
        write("</stream:stream>");
        SSL_free(tls_);
    }
    if (context_) SSL_CTX_free(context_);
    if (socket_ >= 0) ::close(socket_);
}

void RawChatClient::openStream() {
    write("<?xml version='1.0'?><stream:stream to='" + server_.domain +
          "' version='1.0' xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>");
}

void RawChatClient::join(const std::string& roomJid, const std::string& nick) {
    // Asking for no history keeps earlier room messages from being taken for new ones by nextBody.
    write("<presence to='" + roomJid + "/" + nick +
          "'><x xmlns='http://jabber.org/protocol/muc'><history maxstanzas='0'/></x></presence>");
    // The room's presence for this member itself carries status 110.
    expect("code='110'");
}

void RawChatClient::send(const std::string& stanza) { write(stanza); }

void RawChatClient::write(const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        const int n = tls_ ? SSL_write(tls_, text.data() + sent, static_cast<int>(text.size() - sent))
                           : static_cast<int>(::send(socket_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL));
        if (n <= 0) fail("the server closed the connection");
        sent += static_cast<size_t>(n);
    }
}

bool RawChatClient::readSome(int timeoutMs) {
    // Bytes already decrypted inside the SSL object would not wake poll, so they are read without
    // waiting.
    if (!tls_ || SSL_pending(tls_) == 0) {
        pollfd watched{socket_, POLLIN, 0};
        if (::poll(&watched, 1, timeoutMs) <= 0) return false;
    }
    char buffer[16384];
    const int n = tls_ ? SSL_read(tls_, buffer, sizeof buffer) : static_cast<int>(::recv(socket_, buffer, sizeof buffer, 0));
    if (n <= 0) fail("the server closed the connection");
    readAt_ = std::chrono::steady_clock::now();
    received_.append(buffer, static_cast<size_t>(n));
    return true;
}

void RawChatClient::expect(const std::string& marker) {
    if (!awaitText(marker, std::chrono::seconds(10))) fail("no " + marker + " from the server in: " + received_);
}

std::optional<std::chrono::steady_clock::time_point> RawChatClient::awaitText(const std::string& marker,
                                                                              std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (const auto at = received_.find(marker); at != std::string::npos) {
            received_.erase(0, at + marker.size());
            // If the marker was already buffered, this is the time of that earlier read, not of
            // this call.
            return readAt_;
        }
        if (!readBefore(deadline)) return std::nullopt;
    }
}

std::optional<RawChatClient::Body> RawChatClient::nextBody(std::chrono::milliseconds timeout) {
    static const std::string open = "<body>", close = "</body>";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (const auto start = received_.find(open); start != std::string::npos) {
            if (const auto end = received_.find(close, start); end != std::string::npos) {
                // In "<message><body>hi</body></message>" start is 9 and end 17, so two characters
                // are taken from 15; "</message>" stays buffered. Entities are not decoded.
                Body body{received_.substr(start + open.size(), end - start - open.size()), readAt_};
                received_.erase(0, end + close.size());
                return body;
            }
        }
        if (!readBefore(deadline)) return std::nullopt;
    }
}

bool RawChatClient::readBefore(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Less than a millisecond left truncates to 0 and counts as expired; a negative value would
    // make poll wait forever.
    return left.count() > 0 && readSome(static_cast<int>(left.count()));
}

}  // namespace bench
