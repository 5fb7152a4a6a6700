#include "cloud/MessagingSession.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strophe.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "cloud/MessagingLink.h"
#include "cloud/MessagingSignIn.h"
#include "cloud/MessagingTargets.h"
#include "cloud/MessagingXml.h"
#include "foundation/Dates.h"

namespace cloud {

namespace {

constexpr auto firstBackoff = MessagingLink::firstBackoff;
constexpr auto longestBackoff = MessagingLink::longestBackoff;
// Refused sign-ins in a row, while reconnecting, after which the client gives up.
constexpr int mostRefusals = 3;
// A takeover this soon after the client's own sign-in may have been the service's mistake, and the
// client signs in once more after the pause. The pause is shorter than the window, so that when
// the other session was really the newer one, the retry reaches it inside its own window, it
// retries in turn and ends the retried one for good: the newer sign-in wins either way. The retry
// reaches the other session a pause and the older device's whole sign-in after the takeover, and
// that sign-in, over a slow or busy link, can take many seconds longer than the newer one's. The
// window leaves room for that (each session's window also stretches by as long as its own sign-in
// took); a longer one only costs a quiet extra sign-in when two devices sign in within it.
constexpr auto conflictWindow = std::chrono::seconds(15);
constexpr auto conflictRetryPause = std::chrono::seconds(1);

std::once_flag libraryInitialised;

// The session whose thread is running; libstrophe's socket callback carries no user data.
thread_local MessagingSession* runningSession = nullptr;

}  // namespace

struct MessagingCallbacks {
    static int socketCreated(xmpp_conn_t* conn, void* sock) {
        const int fd = *static_cast<int*>(sock);
        if (runningSession) {
            runningSession->socketFd_ = fd;
            runningSession->watchSignIn(fd);
        }
        // A stanza goes out as soon as it is written: Nagle's algorithm would hold a message back
        // until the server had acknowledged the one before, which it may leave for its next stanza.
        // Only a speed-up: the connection works without it.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return xmpp_sockopt_cb_keepalive(conn, sock);
    }
    static void connection(xmpp_conn_t*, xmpp_conn_event_t event, int error, xmpp_stream_error_t* streamError,
                           void* userdata) {
        auto* self = static_cast<MessagingSession*>(userdata);
        // Until the sign-in is done, the stream's openings are its business.
        if (self->signIn_ && self->signIn_->pending()) {
            if (event == XMPP_CONN_RAW_CONNECT) return self->signIn_->socketConnected();
            if (event == XMPP_CONN_CONNECT) return;
        }
        std::string text;
        bool conflict = false;
        if (streamError) {
            conflict = streamError->type == XMPP_SE_CONFLICT;
            text = streamError->text ? streamError->text : "stream error";
        } else if (!self->streamError_.empty()) {
            // On a raw connection the library leaves the stream's error to us (see stanza).
            conflict = self->streamConflict_;
            text = self->streamError_;
        }
        self->connectionEvent(event, error, text, conflict);
    }
    static int stanza(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
        auto* self = static_cast<MessagingSession*>(userdata);
        const char* ns = xmpp_stanza_get_ns(stanza);
        if (ns && std::strcmp(ns, XMPP_NS_STREAMS) == 0 && xmpp_stanza_get_name(stanza) &&
            std::strcmp(xmpp_stanza_get_name(stanza), "error") == 0) {
            // On a raw connection the library leaves the stream's error to us.
            self->streamConflict_ =
                xmpp_stanza_get_child_by_name_and_ns(stanza, "conflict", xml::streamErrorsNs) != nullptr;
            self->streamError_ = self->streamConflict_ ? "conflict" : "stream error";
            return 1;
        }
        if (self->signIn_ && self->signIn_->pending()) {
            self->signIn_->handle(stanza);
            if (self->signIn_->result() == MessagingSignIn::Result::signedIn) {
                self->connectionEvent(XMPP_CONN_CONNECT, 0, "", false);
            }
            return 1;
        }
        self->owner_.received(stanza);
        return 1;
    }
};

MessagingSession::MessagingSession(std::string node, std::string resource, const MessagingEvents& events, Owner& owner)
    : node_(std::move(node)), resource_(std::move(resource)), events_(events), owner_(owner), backoff_(firstBackoff) {
    std::call_once(libraryInitialised, [] { xmpp_initialize(); });
    ctx_ = xmpp_ctx_new(nullptr, nullptr);  // no log: the sign-in carries the password
}

MessagingSession::~MessagingSession() { xmpp_ctx_free(ctx_); }

void MessagingSession::attachToThisThread() { runningSession = this; }

std::string MessagingSession::bareJid() const { return node_ + "@" + server_.domain; }

std::string MessagingSession::newId() {
    xml::OwnedText uuid(ctx_, xmpp_uuid_gen(ctx_));
    return uuid.present()
               ? uuid.str()
               : "qv" + std::to_string(++counter_) + "-" + std::to_string(foundation::Dates::nowMilliseconds());
}

void MessagingSession::send(xmpp_stanza_t* stanza) {
    xmpp_send(conn_, stanza);
    xmpp_stanza_release(stanza);
}

void MessagingSession::settle() {
    if (finished_) releaseConnection();
    if (tryNextTarget_ && !conn_) {
        tryNextTarget_ = false;
        startAttempt();
    }
}

void MessagingSession::reconnectIfDue() {
    if (state_ == State::waiting && Clock::now() >= reconnectAt_) {
        state_ = State::reconnecting;
        if (events_.resuming && !retryingConflict_) events_.resuming();
        startAttempt();
    }
}

void MessagingSession::end() {
    if (conn_ && connected_) {
        state_ = State::closing;
        xmpp_disconnect(conn_);
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (!finished_ && Clock::now() < deadline) xmpp_run_once(ctx_, turnMs);
    }
    releaseConnection();
}

void MessagingSession::startAttempt() {
    finished_ = false;
    streamError_.clear();
    streamConflict_ = false;
    connected_ = false;
    attemptStartedAt_ = Clock::now();
    conn_ = xmpp_conn_new(ctx_);
    xmpp_conn_set_flags(conn_, XMPP_CONN_FLAG_MANDATORY_TLS | XMPP_CONN_FLAG_DISABLE_SM);
    const std::string jid = bareJid() + "/" + resource_;
    xmpp_conn_set_jid(conn_, jid.c_str());
    if (!server_.caFile.empty()) xmpp_conn_set_cafile(conn_, server_.caFile.c_str());
    // The library's own sign-in would try one mechanism after another: the connection is raw, and ours signs in.
    signIn_ = std::make_unique<MessagingSignIn>(conn_, node_, resource_, password_, server_.signInTimeout,
                                                [this] { breakOffSignIn(); });
    socketFd_ = -1;
    xmpp_conn_set_sockopt_callback(conn_, &MessagingCallbacks::socketCreated);
    xmpp_handler_add(conn_, &MessagingCallbacks::stanza, nullptr, nullptr, nullptr, this);
    // Each round of attempts resolves the service afresh and walks its addresses in order.
    if (target_ == 0) targets_ = MessagingTargets::resolve(server_);
    const MessagingEndpoint* endpoint = target_ < targets_.size() ? &targets_[target_] : nullptr;
    const char* address = endpoint                  ? endpoint->host.c_str()
                          : server_.address.empty() ? nullptr
                                                    : server_.address.c_str();
    const int wanted = endpoint ? endpoint->port : server_.port;
    const auto port = static_cast<unsigned short>(wanted > 0 && wanted < 65536 ? wanted : 0);
    if (xmpp_connect_raw(conn_, address, port, &MessagingCallbacks::connection, this) != XMPP_EOK) {
        connectionEvent(XMPP_CONN_FAIL, 0, "cannot reach the messaging service", false);
    }
}

void MessagingSession::watchSignIn(int fd) {
    std::lock_guard lock(signInMutex_);
    if (signInSocket_ >= 0) ::close(signInSocket_);
    signInSocket_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (interrupted_ && signInSocket_ >= 0) ::shutdown(signInSocket_, SHUT_RDWR);
}

void MessagingSession::stopWatchingSignIn() {
    std::lock_guard lock(signInMutex_);
    if (signInSocket_ >= 0) ::close(signInSocket_);
    signInSocket_ = -1;
}

void MessagingSession::breakOffSignIn() {
    std::lock_guard lock(signInMutex_);
    if (signInSocket_ >= 0) ::shutdown(signInSocket_, SHUT_RDWR);
}

void MessagingSession::interrupt() {
    {
        std::lock_guard lock(signInMutex_);
        interrupted_ = true;
    }
    breakOffSignIn();
}

void MessagingSession::releaseConnection() {
    signIn_.reset();
    stopWatchingSignIn();
    if (conn_) xmpp_conn_release(conn_);
    conn_ = nullptr;
    socketFd_ = -1;
    finished_ = false;
    connected_ = false;
}

void MessagingSession::connectionEvent(int event, int error, const std::string& streamError, bool conflict) {
    if (event == XMPP_CONN_CONNECT) {
        // Signed in: from here on the session ends with a clean sign-out, never a broken-off socket.
        stopWatchingSignIn();
        connected_ = true;
        backoff_ = firstBackoff;
        refusals_ = 0;
        signedInAt_ = Clock::now();
        signInTook_ = signedInAt_ - attemptStartedAt_;
        sessionIsRetry_ = retryingConflict_;
        retryingConflict_ = false;
        if (state_ == State::opening) {
            state_ = State::online;
            if (auto done = std::move(openDone_)) done(true, std::nullopt);
        } else if (state_ == State::reconnecting) {
            state_ = State::online;
            owner_.sessionResumed();
        }
        return;
    }
    if (event != XMPP_CONN_DISCONNECT && event != XMPP_CONN_FAIL) return;
    finished_ = true;
    connected_ = false;
    // An address that could not be reached gives way to the next at once; the pause comes when all have failed.
    const bool reached = signIn_ && signIn_->reached();
    if (!reached && (state_ == State::opening || state_ == State::reconnecting) && target_ + 1 < targets_.size()) {
        ++target_;
        tryNextTarget_ = true;
        return;
    }
    target_ = 0;
    const bool refused = signIn_ && signIn_->result() == MessagingSignIn::Result::refused;
    std::string why = !streamError.empty()                 ? streamError
                      : signIn_ && !signIn_->why().empty() ? signIn_->why()
                      : error != 0                         ? std::string(std::strerror(error))
                                                           : std::string("the connection ended");
    owner_.failPending("the connection was lost: " + why);
    owner_.connectionEnded();
    switch (state_) {
        case State::opening:
            state_ = State::idle;
            if (auto done = std::move(openDone_)) {
                done(false,
                     MessagingError{"the messaging service refused the sign-in or could not be reached (" + why + ")"});
            }
            break;
        case State::closing:
            state_ = State::closed;
            owner_.forgetRooms();
            if (auto done = std::move(closeDone_)) done(true, std::nullopt);
            break;
        case State::online:
        case State::reconnecting:
            if (conflict && state_ == State::online && !sessionIsRetry_ &&
                Clock::now() - signedInAt_ < conflictWindow + signInTook_) {
                retryingConflict_ = true;
                state_ = State::waiting;
                reconnectAt_ = Clock::now() + conflictRetryPause;
                break;
            }
            if (conflict) {
                retryingConflict_ = false;
                state_ = State::offline;
                owner_.forgetRooms();
                if (events_.offline) events_.offline(MessagingError{"signed in elsewhere: " + why});
                break;
            }
            // Credentials that the service no longer takes are tried again after a pause, a few times, not for ever.
            if (refused && ++refusals_ >= mostRefusals) {
                retryingConflict_ = false;
                state_ = State::offline;
                owner_.forgetRooms();
                if (events_.offline) events_.offline(MessagingError{"the sign-in was refused: " + why});
                break;
            }
            // The quiet retry after a takeover did not get through: from here on it is a lost connection.
            if (state_ == State::online || retryingConflict_) {
                retryingConflict_ = false;
                owner_.sessionPaused();
                if (events_.paused) events_.paused();
            }
            state_ = State::waiting;
            reconnectAt_ = Clock::now() + backoff_;
            backoff_ = std::min(backoff_ * 2, longestBackoff);
            break;
        default:
            break;
    }
}

// --- Commands.

void MessagingSession::open(std::string password, MessagingServer server, MessagingDone done) {
    if (state_ == State::online) return done(true, std::nullopt);
    if (state_ == State::opening || state_ == State::closing || conn_) {
        return done(false, MessagingError{"the client is busy signing in or out"});
    }
    if (!xml::isValidName(node_) || resource_.empty() || server.domain.empty() || server.conferenceDomain.empty()) {
        return done(false, MessagingError{"the client id or the service settings are not usable"});
    }
    password_ = std::move(password);
    server_ = std::move(server);
    openDone_ = std::move(done);
    state_ = State::opening;
    owner_.forgetRooms();
    startAttempt();
}

void MessagingSession::close(MessagingDone done) {
    if (conn_ && connected_ && state_ == State::online) {
        closeDone_ = std::move(done);
        state_ = State::closing;
        owner_.failPending("the client was closed");
        xmpp_disconnect(conn_);
        return;
    }
    if (state_ == State::opening || state_ == State::closing) {
        return done(false, MessagingError{"the client is busy signing in or out"});
    }
    // Not connected (never opened, offline, or between reconnections): nothing to sign out of.
    if (conn_) xmpp_disconnect(conn_);
    state_ = State::closed;
    owner_.forgetRooms();
    done(true, std::nullopt);
}

}  // namespace cloud
