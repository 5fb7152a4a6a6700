/*
 * Takes a raw XMPP connection from its connected socket to a bound resource, one server answer at
 * a time. The socket's connection opens the stream and starts the deadline; after that each
 * incoming stanza goes through handle(), where step_ decides which answers count. The order is
 * STARTTLS, SASL, resource binding and, where the server requires it, a session request, with the
 * stream reopened after encryption and again after authentication. An attempt that gets as far as
 * a result ends in finish(), which records the result and reason that the owning session reads.
 */
#include "cloud/MessagingSignIn.h"

#include <openssl/rand.h>
#include <strophe.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "cloud/MessagingScram.h"

namespace cloud {

namespace {

constexpr const char* tlsNs = "urn:ietf:params:xml:ns:xmpp-tls";
constexpr const char* saslNs = "urn:ietf:params:xml:ns:xmpp-sasl";
constexpr const char* bindNs = "urn:ietf:params:xml:ns:xmpp-bind";
constexpr const char* sessionNs = "urn:ietf:params:xml:ns:xmpp-session";
// Fixed ids suffice because each request is sent at most once per sign-in; handle() matches the
// replies against them.
constexpr const char* bindId = "qv-bind";
constexpr const char* sessionId = "qv-session";
// Shared by the timer and the handshake path, so a missed deadline reads the same whichever of
// them notices it.
constexpr const char* lateWhy = "the service did not finish the sign-in in time";

// Strongest first. PLAIN comes last and only ever inside TLS.
const std::vector<std::string> acceptedMechanisms{"SCRAM-SHA-512", "SCRAM-SHA-256", "SCRAM-SHA-1", "PLAIN"};

// A null ns matches any namespace. A stanza without a name never matches, nor does one without a
// namespace when ns is given.
bool is(xmpp_stanza_t* stanza, const char* name, const char* ns) {
    const char* stanzaName = xmpp_stanza_get_name(stanza);
    const char* stanzaNs = xmpp_stanza_get_ns(stanza);
    return stanzaName && std::strcmp(stanzaName, name) == 0 && (!ns || (stanzaNs && std::strcmp(stanzaNs, ns) == 0));
}

std::string text(xmpp_ctx_t* ctx, xmpp_stanza_t* stanza) {
    char* raw = stanza ? xmpp_stanza_get_text(stanza) : nullptr;
    std::string value = raw ? raw : "";
    if (raw) xmpp_free(ctx, raw);
    return value;
}

// SASL in XMPP writes an empty payload as a single "=", which tells it apart from no payload at
// all; decode() maps it back to an empty string.
std::string encode(xmpp_ctx_t* ctx, const std::string& data) {
    if (data.empty()) return "=";
    char* raw = xmpp_base64_encode(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    std::string value = raw ? raw : "";
    if (raw) xmpp_free(ctx, raw);
    return value;
}

std::string decode(xmpp_ctx_t* ctx, const std::string& text) {
    if (text.empty() || text == "=") return {};
    unsigned char* raw = nullptr;
    size_t length = 0;
    xmpp_base64_decode_bin(ctx, text.data(), text.size(), &raw, &length);
    // The length is passed on because decoded data may contain zero bytes. If decoding yields no
    // buffer, the caller gets an empty string, just as for an empty payload.
    std::string value = raw ? std::string(reinterpret_cast<char*>(raw), length) : "";
    if (raw) xmpp_free(ctx, raw);
    return value;
}

// A nonce of printable characters without commas.
std::string newNonce() {
    unsigned char bytes[24];
    // An empty nonce signals failure, and authenticate() must stop on it rather than start SCRAM
    // with a predictable value.
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string nonce;
    // The alphabet has 64 characters and 256 is a multiple of 64, so the remainder favours none:
    // each character comes from exactly four byte values. Byte 200, for example, gives 200 % 64 =
    // 8, which is 'I'.
    for (unsigned char b : bytes) nonce += alphabet[b % 64];
    return nonce;
}

}  // namespace

MessagingSignIn::MessagingSignIn(xmpp_conn_t* conn, std::string node, std::string resource, std::string password,
                                 std::chrono::milliseconds timeout, std::function<void()> breakOff)
    : conn_(conn),
      node_(std::move(node)),
      resource_(std::move(resource)),
      password_(std::move(password)),
      timeout_(timeout),
      breakOff_(std::move(breakOff)) {}

// The timer holds a bare pointer to this object, so it must not outlive it. The connection must
// still exist here, which is why the session destroys the sign-in before it releases the
// connection.
MessagingSignIn::~MessagingSignIn() {
    if (timerSet_) xmpp_timed_handler_delete(conn_, &MessagingSignIn::timedOut);
}

int MessagingSignIn::timedOut(xmpp_conn_t*, void* userdata) {
    auto* self = static_cast<MessagingSignIn*>(userdata);
    // Returning 0 already makes the library drop this handler, so the flag is cleared first and
    // finish() does not delete it a second time.
    self->timerSet_ = false;
    if (self->pending()) self->finish(Result::failed, lateWhy);
    return 0;
}

void MessagingSignIn::socketConnected() {
    // Once this is set, a failure no longer makes the session move on to the next address; it
    // counts as a failed attempt against a service that was reached.
    reached_ = true;
    // The time spent connecting is not counted. The same limit is kept twice: as a library timer
    // for the event loop and as deadline_ for the blocking handshake.
    deadline_ = std::chrono::steady_clock::now() + timeout_;
    // A server that stops answering half-way must not hold the attempt for ever.
    xmpp_timed_handler_add(conn_, &MessagingSignIn::timedOut, static_cast<unsigned long>(timeout_.count()), this);
    timerSet_ = true;
    xmpp_conn_open_stream_default(conn_);
}

// The result and reason are stored before the disconnect because the session reads both when the
// connection's end is reported. Refused differs from failed: the session counts refusals in a row
// and gives up after a few. A successful sign-in leaves the connection open for the session to
// use.
void MessagingSignIn::finish(Result result, std::string why) {
    if (timerSet_) xmpp_timed_handler_delete(conn_, &MessagingSignIn::timedOut);
    timerSet_ = false;
    result_ = result;
    why_ = std::move(why);
    password_.clear();
    scram_.reset();
    if (result != Result::signedIn) xmpp_disconnect(conn_);
}

void MessagingSignIn::handle(xmpp_stanza_t* stanza) {
    if (!pending()) return;
    // Features are dispatched before the switch, and features() ignores them in steps that do not
    // expect any, so a repeated announcement cannot restart a step.
    if (is(stanza, "features", nullptr)) return features(stanza);
    switch (step_) {
        case Step::proceed:
            if (is(stanza, "proceed", tlsNs)) {
                if (!startTls()) {
                    // A handshake cut off by the guard and one that failed by itself both come
                    // back as false; only the clock tells which reason to report.
                    const bool late = std::chrono::steady_clock::now() >= deadline_;
                    return finish(Result::failed, late ? lateWhy : "the secure connection failed");
                }
                step_ = Step::secureFeatures;
                // What was announced before encryption no longer counts: the stream starts over
                // and the mechanisms are taken from the new, encrypted one.
                xmpp_conn_open_stream_default(conn_);
            } else if (is(stanza, "failure", tlsNs)) {
                finish(Result::failed, "the service would not encrypt the connection");
            }
            return;
        case Step::authenticating:
        case Step::verified:
            return saslAnswer(stanza);
        case Step::binding:
        case Step::session: {
            const char* id = xmpp_stanza_get_id(stanza);
            const char* type = xmpp_stanza_get_type(stanza);
            if (!is(stanza, "iq", nullptr) || !id) return;
            const bool ours = std::strcmp(id, step_ == Step::binding ? bindId : sessionId) == 0;
            if (!ours) return;
            // Covers the replies to both the bind and the session request; a reply without a type
            // is treated as a refusal too.
            if (!type || std::strcmp(type, "result") != 0)
                return finish(Result::failed, "the service refused the resource");
            if (step_ == Step::binding && sessionWanted_) {
                step_ = Step::session;
                return sendIq(sessionId, "session", sessionNs, "");
            }
            return finish(Result::signedIn, "");
        }
        default:
            return;
    }
}

bool MessagingSignIn::startTls() {
    // The handshake holds the thread, where the timer cannot fire: a guard breaks it off at the deadline.
    std::jthread guard([this](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // The predicate is always false, so a spurious wake-up goes back to waiting; only a stop
        // request or the deadline ends it. breakOff_ then runs on this second thread and must be
        // callable from there.
        wake.wait_until(lock, stop, deadline_, [] { return false; });
        if (!stop.stop_requested()) breakOff_();
    });
    return xmpp_conn_tls_start(conn_) == 0;
}

void MessagingSignIn::features(xmpp_stanza_t* stanza) {
    switch (step_) {
        case Step::features:
            if (!xmpp_stanza_get_child_by_name_and_ns(stanza, "starttls", tlsNs)) {
                return finish(Result::failed, "the service does not offer encryption");
            }
            step_ = Step::proceed;
            {
                xmpp_ctx_t* ctx = xmpp_conn_get_context(conn_);
                auto* starttls = xmpp_stanza_new(ctx);
                xmpp_stanza_set_name(starttls, "starttls");
                xmpp_stanza_set_ns(starttls, tlsNs);
                xmpp_send(conn_, starttls);
                xmpp_stanza_release(starttls);
            }
            return;
        case Step::secureFeatures:
            // A missing mechanisms element arrives as null and counts as an empty offer, which
            // fails at the end of authenticate().
            return authenticate(xmpp_stanza_get_child_by_name_and_ns(stanza, "mechanisms", saslNs));
        case Step::boundFeatures: {
            if (!xmpp_stanza_get_child_by_name_and_ns(stanza, "bind", bindNs)) {
                return finish(Result::failed, "the service offers no resource binding");
            }
            auto* session = xmpp_stanza_get_child_by_name_and_ns(stanza, "session", sessionNs);
            // A session element marked optional is skipped. Only one without that child adds the
            // extra round trip after binding.
            sessionWanted_ = session && !xmpp_stanza_get_child_by_name(session, "optional");
            step_ = Step::binding;
            return sendIq(bindId, "bind", bindNs, resource_);
        }
        default:
            return;
    }
}

void MessagingSignIn::authenticate(xmpp_stanza_t* mechanisms) {
    // Checked before any mechanism is chosen, since PLAIN would send the password itself.
    if (!xmpp_conn_is_secured(conn_)) return finish(Result::failed, "the connection is not encrypted");
    std::vector<std::string> offered;
    for (auto* child = mechanisms ? xmpp_stanza_get_children(mechanisms) : nullptr; child;
         child = xmpp_stanza_get_next(child)) {
        if (is(child, "mechanism", nullptr)) offered.push_back(text(xmpp_conn_get_context(conn_), child));
    }
    // The client's order decides, not the server's: an offer of PLAIN, SCRAM-SHA-1 and
    // SCRAM-SHA-256 picks SCRAM-SHA-256. Just one mechanism is tried, and a refusal does not fall
    // back to a weaker one.
    for (const auto& mechanism : acceptedMechanisms) {
        if (std::find(offered.begin(), offered.end(), mechanism) == offered.end()) continue;
        mechanism_ = mechanism;
        step_ = Step::authenticating;
        if (mechanism == "PLAIN") {
            // PLAIN is an empty authorization identity, the user and the password, separated by
            // zero bytes. They are built with the counting constructor because a "\0" literal
            // would convert to an empty string.
            return sendSasl("auth", mechanism, std::string(1, '\0') + node_ + std::string(1, '\0') + password_);
        }
        const std::string nonce = newNonce();
        if (nonce.empty()) return finish(Result::failed, "no randomness for the sign-in");
        scram_ = std::make_unique<MessagingScram>(mechanism, node_, password_, nonce);
        return sendSasl("auth", mechanism, scram_->clientFirstMessage());
    }
    finish(Result::failed, "the service offers no sign-in mechanism this client accepts");
}

void MessagingSignIn::saslAnswer(xmpp_stanza_t* stanza) {
    xmpp_ctx_t* ctx = xmpp_conn_get_context(conn_);
    if (is(stanza, "failure", saslNs)) return finish(Result::refused, "the service refused the account's credentials");
    const bool challenge = is(stanza, "challenge", saslNs);
    if (!challenge && !is(stanza, "success", saslNs)) return;
    const std::string data = decode(ctx, text(ctx, stanza));
    if (scram_ && step_ == Step::authenticating) {
        // A success at this point would skip the exchange of proofs, so it is turned into a
        // failure just like a malformed challenge.
        auto final = challenge ? scram_->clientFinalMessage(data) : std::nullopt;
        if (!final) return finish(Result::failed, "the service's sign-in challenge is not acceptable");
        step_ = Step::verified;
        return sendSasl("response", "", *final);
    }
    if (scram_) {
        // The server proves that it knows the password too, with its success or in a last challenge.
        if (!scram_->serverFinalIsValid(data))
            return finish(Result::failed, "the service could not prove its identity");
        // With the signature checked, an absent scram_ lets the success that follows a last
        // challenge through without a second check, while yet another challenge fails as out of
        // turn.
        scram_.reset();
        if (challenge) return sendSasl("response", "", "");
    } else if (challenge) {
        return finish(Result::failed, "the service answered the sign-in out of turn");
    }
    password_.clear();
    step_ = Step::boundFeatures;
    // XMPP requires a new stream after authentication; its features are the ones that offer
    // resource binding.
    xmpp_conn_open_stream_default(conn_);
}

// An empty mechanism leaves the attribute out, as responses need. The parent element keeps its own
// reference to a child, so each local reference is released once the child is added.
void MessagingSignIn::sendSasl(const char* name, const std::string& mechanism, const std::string& payload) {
    xmpp_ctx_t* ctx = xmpp_conn_get_context(conn_);
    auto* element = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(element, name);
    xmpp_stanza_set_ns(element, saslNs);
    if (!mechanism.empty()) xmpp_stanza_set_attribute(element, "mechanism", mechanism.c_str());
    auto* body = xmpp_stanza_new(ctx);
    const std::string encoded = encode(ctx, payload);
    xmpp_stanza_set_text(body, encoded.c_str());
    xmpp_stanza_add_child(element, body);
    xmpp_stanza_release(body);
    xmpp_send(conn_, element);
    xmpp_stanza_release(element);
}

void MessagingSignIn::sendIq(const char* id, const char* child, const char* ns, const std::string& resource) {
    xmpp_ctx_t* ctx = xmpp_conn_get_context(conn_);
    auto* iq = xmpp_iq_new(ctx, "set", id);
    auto* element = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(element, child);
    xmpp_stanza_set_ns(element, ns);
    // The bind request names the wanted resource; the session request passes an empty string and
    // gets a bare child element.
    if (!resource.empty()) {
        auto* name = xmpp_stanza_new(ctx);
        xmpp_stanza_set_name(name, "resource");
        auto* value = xmpp_stanza_new(ctx);
        xmpp_stanza_set_text(value, resource.c_str());
        xmpp_stanza_add_child(name, value);
        xmpp_stanza_release(value);
        xmpp_stanza_add_child(element, name);
        xmpp_stanza_release(name);
    }
    xmpp_stanza_add_child(iq, element);
    xmpp_stanza_release(element);
    xmpp_send(conn_, iq);
    xmpp_stanza_release(iq);
}

}  // namespace cloud
