#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

typedef struct _xmpp_conn_t xmpp_conn_t;
typedef struct _xmpp_stanza_t xmpp_stanza_t;

namespace cloud {

class MessagingScram;

// Takes a raw libstrophe connection from its open socket to a bound resource:
// STARTTLS (required, the certificate checked against the account's domain),
// then one SASL log-in with the strongest SCRAM mechanism the server offers
// (SHA-512, SHA-256, SHA-1; never the -PLUS forms, which need channel binding
// the library does not expose), or PLAIN when it offers no SCRAM (inside TLS,
// which is up by then), then the resource. No other mechanism is ever used, and
// a refused log-in ends the attempt: the library's own sign-in would go on to
// the next mechanism, and a server counts each as a failed log-in.
class MessagingSignIn {
public:
    enum class Result { pending, signedIn, refused, failed };

    // `breakOff`, called from another thread, shuts the connection's socket down.
    MessagingSignIn(xmpp_conn_t* conn, std::string node, std::string resource, std::string password,
                    std::chrono::milliseconds timeout, std::function<void()> breakOff);
    ~MessagingSignIn();
    MessagingSignIn(const MessagingSignIn&) = delete;
    MessagingSignIn& operator=(const MessagingSignIn&) = delete;

    // The socket is connected: the first stream is opened.
    void socketConnected();
    // A stanza of the stream while signing in is still pending.
    void handle(xmpp_stanza_t* stanza);

    // Whether the socket was connected at all: an address that was not gives way to the next.
    bool reached() const { return reached_; }
    Result result() const { return result_; }
    bool pending() const { return result_ == Result::pending; }
    // Why the sign-in did not succeed, for the console (never the password).
    const std::string& why() const { return why_; }

private:
    enum class Step { features, proceed, secureFeatures, authenticating, verified, boundFeatures, binding, session };

    // Whether the TLS handshake succeeded; broken off at the sign-in's deadline.
    bool startTls();
    void features(xmpp_stanza_t* stanza);
    void authenticate(xmpp_stanza_t* mechanisms);
    void saslAnswer(xmpp_stanza_t* stanza);
    void sendSasl(const char* name, const std::string& mechanism, const std::string& payload);
    void sendIq(const char* id, const char* child, const char* ns, const std::string& resource);
    void finish(Result result, std::string why);
    static int timedOut(xmpp_conn_t* conn, void* userdata);

    xmpp_conn_t* conn_;
    std::string node_;
    std::string resource_;
    std::string password_;
    const std::chrono::milliseconds timeout_;
    const std::function<void()> breakOff_;
    std::chrono::steady_clock::time_point deadline_;
    std::string mechanism_;
    std::unique_ptr<MessagingScram> scram_;
    bool sessionWanted_ = false;
    bool timerSet_ = false;
    bool reached_ = false;
    Step step_ = Step::features;
    Result result_ = Result::pending;
    std::string why_;
};

}  // namespace cloud
