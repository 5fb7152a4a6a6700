#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cloud/MessagingEvents.h"
#include "cloud/MessagingServer.h"

typedef struct _xmpp_ctx_t xmpp_ctx_t;
typedef struct _xmpp_conn_t xmpp_conn_t;
typedef struct _xmpp_stanza_t xmpp_stanza_t;

namespace cloud {

class MessagingSignIn;

// The account's sign-in on libstrophe: the attempts over the service's addresses, the session, and
// getting it back after a loss (with a back-off, a quiet retry after a takeover that may have been the
// service's mistake, and giving up on a real takeover or credentials refused again and again). Lives
// on the connection's thread, which drives it through the calls below.
class MessagingSession {
public:
    // What the session tells the connection that owns it.
    class Owner {
    public:
        // A stanza of the signed-in stream.
        virtual void received(xmpp_stanza_t* stanza) = 0;
        // Every reply still awaited fails with this reason.
        virtual void failPending(const std::string& why) = 0;
        // The stream ended: who sits in which room is unknown from here on.
        virtual void connectionEnded() = 0;
        // A new session after a loss: it is in no room yet.
        virtual void sessionResumed() = 0;
        // The owner was told of a pause and waits to hear that all is back.
        virtual void sessionPaused() = 0;
        // The owner is in no room any more (a new sign-in, a sign-out, a session lost for good).
        virtual void forgetRooms() = 0;

    protected:
        ~Owner() = default;
    };

    // How long one turn of the connection's loop waits at most.
    static constexpr unsigned long turnMs = 10;

    MessagingSession(std::string node, std::string resource, const MessagingEvents& events, Owner& owner);
    ~MessagingSession();
    MessagingSession(const MessagingSession&) = delete;
    MessagingSession& operator=(const MessagingSession&) = delete;

    // --- Commands, on the connection's thread.
    void open(std::string password, MessagingServer server, MessagingDone done);
    void close(MessagingDone done);

    // --- The connection's loop.
    // The thread that calls this runs the session from here on.
    void attachToThisThread();
    xmpp_ctx_t* context() const { return ctx_; }
    bool hasConnection() const { return conn_ != nullptr; }
    // Signed in and the stream's socket is known: the loop may wait on it.
    bool isStreaming() const { return conn_ && connected_ && socketFd_ >= 0; }
    int socketFd() const { return socketFd_; }
    // Between attempts, waiting for the back-off to pass.
    bool isWaiting() const { return state_ == State::waiting; }
    bool isOnline() const { return state_ == State::online && conn_ != nullptr; }
    bool isConnected() const { return connected_; }
    // After a turn: lets go of an ended connection and moves on to the next address.
    void settle();
    // Starts the next attempt once the back-off has passed.
    void reconnectIfDue();
    // Signs out cleanly when the owner goes away while connected, and lets go of the connection.
    void end();
    // From any thread, when the owner goes: breaks off every sign-in under way, now and from here on,
    // so that the thread is free to end (a TLS handshake with a quiet service holds it). A session
    // that is signed in is left to sign out cleanly.
    void interrupt();

    // --- For the extensions.
    const std::string& node() const { return node_; }
    const MessagingServer& server() const { return server_; }
    std::string newId();
    // Sends the stanza on the current connection and lets go of it.
    void send(xmpp_stanza_t* stanza);

private:
    enum class State { idle, opening, online, waiting, reconnecting, closing, closed, offline };
    using Clock = std::chrono::steady_clock;

    friend struct MessagingCallbacks;
    void startAttempt();
    void releaseConnection();
    // The socket being signed in on, kept so that another thread can break the sign-in off.
    void watchSignIn(int fd);
    void stopWatchingSignIn();
    // Shuts that socket down: whatever the sign-in waits on fails at once.
    void breakOffSignIn();
    void connectionEvent(int event, int error, const std::string& streamError, bool conflict);
    std::string bareJid() const;

    const std::string node_;
    const std::string resource_;
    const MessagingEvents& events_;
    Owner& owner_;

    xmpp_ctx_t* ctx_ = nullptr;
    xmpp_conn_t* conn_ = nullptr;
    std::unique_ptr<MessagingSignIn> signIn_;  // the current connection's, until it is released
    std::string streamError_;                  // the current connection's stream error, when the server sent one
    bool streamConflict_ = false;
    std::vector<MessagingEndpoint> targets_;  // this round's addresses, in the order tried
    std::size_t target_ = 0;                  // the one being tried
    bool tryNextTarget_ = false;
    int socketFd_ = -1;  // the current connection's socket, once it exists
    // Shared with other threads. A descriptor of our own for the socket being signed in on: libstrophe
    // closes its own before it reports the end, and its number may go to another file meanwhile.
    std::mutex signInMutex_;
    int signInSocket_ = -1;
    bool interrupted_ = false;
    bool connected_ = false;
    bool finished_ = false;  // the current conn_ has ended and waits to be released
    State state_ = State::idle;
    std::string password_;
    MessagingServer server_;
    MessagingDone openDone_;
    MessagingDone closeDone_;
    std::chrono::milliseconds backoff_;
    int refusals_ = 0;  // refused sign-ins in a row
    Clock::time_point attemptStartedAt_;  // when the current connection began to sign in
    Clock::time_point signedInAt_;
    Clock::duration signInTook_{};  // from the start of the session's attempt to its sign-in
    // A takeover that came right after this client's own sign-in is tried again once, quietly: across a
    // cluster's nodes the service may put two sign-ins in the wrong order and end the newer one.
    bool retryingConflict_ = false;  // the attempts under way are that retry; the owner has heard nothing
    bool sessionIsRetry_ = false;    // the session came from that retry: another takeover is final
    Clock::time_point reconnectAt_;
    unsigned long counter_ = 0;
};

}  // namespace cloud
