#include "cloud/MessagingConnection.h"

#include <poll.h>
#include <strophe.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "cloud/MessagingSignIn.h"
#include "cloud/MessagingStanza.h"
#include "cloud/MessagingTargets.h"
#include "foundation/Dates.h"

namespace cloud {

namespace {

constexpr const char* mucNs = "http://jabber.org/protocol/muc";
constexpr const char* mucUserNs = "http://jabber.org/protocol/muc#user";
constexpr const char* discoInfoNs = "http://jabber.org/protocol/disco#info";
constexpr const char* mamNs = "urn:xmpp:mam:2";
constexpr const char* rsmNs = "http://jabber.org/protocol/rsm";
constexpr const char* forwardNs = "urn:xmpp:forward:0";
constexpr const char* delayNs = "urn:xmpp:delay";
constexpr const char* pingNs = "urn:xmpp:ping";
constexpr const char* stanzasNs = "urn:ietf:params:xml:ns:xmpp-stanzas";
constexpr const char* streamErrorsNs = "urn:ietf:params:xml:ns:xmpp-streams";
constexpr const char* typedNs = MessagingStanza::typedNamespace;

constexpr auto replyTimeout = std::chrono::seconds(30);
constexpr auto firstBackoff = std::chrono::milliseconds(500);
constexpr auto longestBackoff = std::chrono::milliseconds(30000);
// Refused sign-ins in a row, while reconnecting, after which the client gives up.
constexpr int mostRefusals = 3;
// A takeover this soon after the client's own sign-in may have been the service's mistake, and the
// client signs in once more after the pause. The pause is shorter than the window, so that when
// the other session was really the newer one, the retry reaches it inside its own window, it
// retries in turn and ends the retried one for good: the newer sign-in wins either way.
constexpr auto conflictWindow = std::chrono::seconds(2);
constexpr auto conflictRetryPause = std::chrono::seconds(1);
constexpr unsigned long loopTimeoutMs = 10;

constexpr int maxArchivePages = 50;
constexpr int archivePageSize = 50;
constexpr std::size_t rememberedSentIds = 256;

std::once_flag libraryInitialised;

// A text owned by libstrophe, freed on scope exit.
class OwnedText {
public:
    OwnedText(xmpp_ctx_t* ctx, char* text) : ctx_(ctx), text_(text) {}
    ~OwnedText() {
        if (text_) xmpp_free(ctx_, text_);
    }
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    std::string str() const { return text_ ? std::string(text_) : std::string(); }
    bool present() const { return text_ != nullptr; }

private:
    xmpp_ctx_t* ctx_;
    char* text_;
};

std::string attribute(xmpp_stanza_t* stanza, const char* name) {
    const char* value = stanza ? xmpp_stanza_get_attribute(stanza, name) : nullptr;
    return value ? value : "";
}

std::string jidPart(xmpp_ctx_t* ctx, const std::string& jid, char* (*part)(xmpp_ctx_t*, const char*)) {
    if (jid.empty()) return {};
    return OwnedText(ctx, part(ctx, jid.c_str())).str();
}

std::string errorCondition(xmpp_stanza_t* stanza) {
    auto* error = xmpp_stanza_get_child_by_name(stanza, "error");
    if (!error) return "error";
    for (auto* child = xmpp_stanza_get_children(error); child; child = xmpp_stanza_get_next(child)) {
        const char* ns = xmpp_stanza_is_tag(child) ? xmpp_stanza_get_ns(child) : nullptr;
        if (ns && std::strcmp(ns, stanzasNs) == 0 && std::strcmp(xmpp_stanza_get_name(child), "text") != 0) {
            return xmpp_stanza_get_name(child);
        }
    }
    return "error";
}

// From the process's one wall clock, so that a test that sets it moves message times too.
std::int64_t nowMilliseconds() { return foundation::Dates::nowMilliseconds(); }

// "2026-12-13T22:15:20Z" or with fractions; 0 when it does not parse.
std::int64_t parseStamp(const std::string& stamp) {
    std::tm tm{};
    int year, month, day, hour, minute, second;
    if (std::sscanf(stamp.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) != 6) {
        return 0;
    }
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&tm)) * 1000;
}

xmpp_stanza_t* element(xmpp_ctx_t* ctx, const char* name, const char* ns) {
    auto* stanza = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(stanza, name);
    if (ns) xmpp_stanza_set_ns(stanza, ns);
    return stanza;
}

void addChild(xmpp_stanza_t* parent, xmpp_stanza_t* child) {
    xmpp_stanza_add_child(parent, child);
    xmpp_stanza_release(child);
}

void addText(xmpp_ctx_t* ctx, xmpp_stanza_t* parent, const std::string& text) {
    auto* node = xmpp_stanza_new(ctx);
    xmpp_stanza_set_text_with_size(node, text.data(), text.size());
    addChild(parent, node);
}

// The connection whose thread is running; libstrophe's socket callback carries no user data.
thread_local MessagingConnection* runningConnection = nullptr;

// Reads that one wake-up may take: libstrophe reads at most a few kilobytes per
// turn, and data its TLS layer already holds makes the socket look idle.
constexpr int readsPerWake = 8;

}  // namespace

struct MessagingCallbacks {
    static int socketCreated(xmpp_conn_t* conn, void* sock) {
        if (runningConnection) runningConnection->socketFd_ = *static_cast<int*>(sock);
        return xmpp_sockopt_cb_keepalive(conn, sock);
    }
    static void connection(xmpp_conn_t*, xmpp_conn_event_t event, int error, xmpp_stream_error_t* streamError,
                           void* userdata) {
        auto* self = static_cast<MessagingConnection*>(userdata);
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
        auto* self = static_cast<MessagingConnection*>(userdata);
        const char* ns = xmpp_stanza_get_ns(stanza);
        if (ns && std::strcmp(ns, XMPP_NS_STREAMS) == 0 && xmpp_stanza_get_name(stanza) &&
            std::strcmp(xmpp_stanza_get_name(stanza), "error") == 0) {
            // On a raw connection the library leaves the stream's error to us.
            self->streamConflict_ = xmpp_stanza_get_child_by_name_and_ns(stanza, "conflict", streamErrorsNs) != nullptr;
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
        const char* name = xmpp_stanza_get_name(stanza);
        if (!name) return 1;
        if (std::strcmp(name, "message") == 0) {
            self->handleMessage(stanza);
        } else if (std::strcmp(name, "presence") == 0) {
            self->handlePresence(stanza);
        } else if (std::strcmp(name, "iq") == 0) {
            self->handleIq(stanza);
        }
        return 1;
    }
};

MessagingConnection::MessagingConnection(std::string node, std::string resource, Events events)
    : node_(std::move(node)), resource_(std::move(resource)), events_(std::move(events)), backoff_(firstBackoff) {
    std::call_once(libraryInitialised, [] { xmpp_initialize(); });
    ctx_ = xmpp_ctx_new(nullptr, nullptr);  // no log: the sign-in carries the password
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
}

MessagingConnection::~MessagingConnection() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
    }
    thread_.join();
    xmpp_ctx_free(ctx_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool MessagingConnection::isValidName(const std::string& name) {
    if (name.empty() || name.size() > 256) return false;
    for (unsigned char c : name) {
        if (c <= 0x20 || c == 0x7F || std::strchr("\"&'/:<>@", c)) return false;
    }
    return true;
}

void MessagingConnection::post(std::function<void()> command) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
    }
    wake_.notify_all();
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
    }
}

void MessagingConnection::waitForSocketOrCommand() {
    pollfd watched[2] = {{socketFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(watched, 2, static_cast<int>(loopTimeoutMs)) > 0 && (watched[1].revents & POLLIN)) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto read = ::read(wakeFd_, &count, sizeof count);
    }
}

void MessagingConnection::run() {
    runningConnection = this;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (stopping_) break;
            // Idle without a connection: sleep until a command comes.
            if (!conn_ && commands_.empty() && state_ != State::waiting) {
                wake_.wait(lock, [this] { return stopping_ || !commands_.empty(); });
                if (stopping_) break;
            }
        }
        runCommands();
        if (conn_ && connected_ && socketFd_ >= 0 && wakeFd_ >= 0) {
            // Send what the commands queued and read what has come, then sleep
            // until the socket or a new command needs the thread.
            for (int i = 0; i < readsPerWake; ++i) xmpp_run_once(ctx_, 0);
            waitForSocketOrCommand();
        } else if (conn_) {
            // While connecting, libstrophe's loop waits on its own socket; the short time-out picks up commands.
            xmpp_run_once(ctx_, loopTimeoutMs);
        } else if (state_ == State::waiting) {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(loopTimeoutMs),
                           [this] { return stopping_ || !commands_.empty(); });
        }
        if (finished_) releaseConnection();
        if (tryNextTarget_ && !conn_) {
            tryNextTarget_ = false;
            startAttempt();
        }
        checkDeadlines();
        retryLostRooms();
        checkQuietRooms();
        if (state_ == State::waiting && Clock::now() >= reconnectAt_) {
            state_ = State::reconnecting;
            if (events_.resuming && !retryingConflict_) events_.resuming();
            startAttempt();
        }
    }
    // Sign out cleanly when the owner goes away while connected.
    if (conn_ && connected_) {
        state_ = State::closing;
        xmpp_disconnect(conn_);
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (!finished_ && Clock::now() < deadline) xmpp_run_once(ctx_, loopTimeoutMs);
    }
    releaseConnection();
}

void MessagingConnection::runCommands() {
    std::deque<std::function<void()>> commands;
    {
        std::lock_guard lock(mutex_);
        commands.swap(commands_);
    }
    for (auto& command : commands) command();
}

std::string MessagingConnection::bareJid() const { return node_ + "@" + server_.domain; }

std::string MessagingConnection::roomJid(const std::string& room) const {
    return room + "@" + server_.conferenceDomain;
}

std::string MessagingConnection::newId() {
    OwnedText uuid(ctx_, xmpp_uuid_gen(ctx_));
    return uuid.present() ? uuid.str() : "qv" + std::to_string(++counter_) + "-" + std::to_string(nowMilliseconds());
}

void MessagingConnection::startAttempt() {
    finished_ = false;
    streamError_.clear();
    streamConflict_ = false;
    connected_ = false;
    conn_ = xmpp_conn_new(ctx_);
    xmpp_conn_set_flags(conn_, XMPP_CONN_FLAG_MANDATORY_TLS | XMPP_CONN_FLAG_DISABLE_SM);
    const std::string jid = bareJid() + "/" + resource_;
    xmpp_conn_set_jid(conn_, jid.c_str());
    if (!server_.caFile.empty()) xmpp_conn_set_cafile(conn_, server_.caFile.c_str());
    // The library's own sign-in would try one mechanism after another: the connection is raw, and ours signs in.
    signIn_ = std::make_unique<MessagingSignIn>(conn_, node_, resource_, password_);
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

void MessagingConnection::releaseConnection() {
    signIn_.reset();
    if (conn_) xmpp_conn_release(conn_);
    conn_ = nullptr;
    socketFd_ = -1;
    finished_ = false;
    connected_ = false;
}

void MessagingConnection::connectionEvent(int event, int error, const std::string& streamError, bool conflict) {
    if (event == XMPP_CONN_CONNECT) {
        connected_ = true;
        backoff_ = firstBackoff;
        refusals_ = 0;
        signedInAt_ = Clock::now();
        sessionIsRetry_ = retryingConflict_;
        retryingConflict_ = false;
        if (state_ == State::opening) {
            state_ = State::online;
            if (auto done = std::move(openDone_)) done(true, std::nullopt);
        } else if (state_ == State::reconnecting) {
            state_ = State::online;
            // A new session is in no room: every room the owner is in is joined again, a lost one at once too.
            for (auto& [room, entry] : rooms_) rejoin(room);
            reportIfResumed();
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
    failAllPending("the connection was lost: " + why);
    occupants_.clear();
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
            rooms_.clear();
            recovering_ = false;
            if (auto done = std::move(closeDone_)) done(true, std::nullopt);
            break;
        case State::online:
        case State::reconnecting:
            if (conflict && state_ == State::online && !sessionIsRetry_ &&
                Clock::now() - signedInAt_ < conflictWindow) {
                retryingConflict_ = true;
                state_ = State::waiting;
                reconnectAt_ = Clock::now() + conflictRetryPause;
                break;
            }
            if (conflict) {
                retryingConflict_ = false;
                state_ = State::offline;
                rooms_.clear();
                recovering_ = false;
                if (events_.offline) events_.offline(MessagingError{"signed in elsewhere: " + why});
                break;
            }
            // Credentials that the service no longer takes are tried again after a pause, a few times, not for ever.
            if (refused && ++refusals_ >= mostRefusals) {
                retryingConflict_ = false;
                state_ = State::offline;
                rooms_.clear();
                recovering_ = false;
                if (events_.offline) events_.offline(MessagingError{"the sign-in was refused: " + why});
                break;
            }
            // The quiet retry after a takeover did not get through: from here on it is a lost connection.
            if (state_ == State::online || retryingConflict_) {
                retryingConflict_ = false;
                recovering_ = true;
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

void MessagingConnection::addPending(const std::string& key, Pending handler) {
    auto earlier = pending_.find(key);
    if (earlier != pending_.end()) {
        // A second join or quit of the same room before the first was answered: the first gives way.
        auto displaced = std::move(earlier->second.handler);
        pending_.erase(earlier);
        displaced(nullptr, MessagingError{"replaced by a later request"});
    }
    pending_[key] = PendingEntry{Clock::now() + replyTimeout, std::move(handler)};
}

bool MessagingConnection::answerPending(const std::string& key, xmpp_stanza_t* stanza) {
    auto found = pending_.find(key);
    if (found == pending_.end()) return false;
    auto handler = std::move(found->second.handler);
    pending_.erase(found);
    handler(stanza, std::nullopt);
    return true;
}

void MessagingConnection::checkDeadlines() {
    const auto now = Clock::now();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.deadline <= now) {
            auto handler = std::move(it->second.handler);
            it = pending_.erase(it);
            handler(nullptr, MessagingError{"the messaging service did not answer in time"});
        } else {
            ++it;
        }
    }
}

void MessagingConnection::failAllPending(const std::string& why) {
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [key, entry] : pending) entry.handler(nullptr, MessagingError{why});
}

bool MessagingConnection::isInRoom(const std::string& room) const {
    auto found = rooms_.find(room);
    return found != rooms_.end() && found->second.state != RoomState::lost;
}

void MessagingConnection::rejoin(const std::string& room) {
    rooms_.at(room).state = RoomState::rejoining;
    addPending("join:" + room, [this, room](xmpp_stanza_t* stanza, std::optional<MessagingError> error) {
        auto found = rooms_.find(room);
        if (found == rooms_.end()) return;  // left meanwhile
        if (stanza && attribute(stanza, "type") != "error") {
            found->second.state = RoomState::joined;
            found->second.backoff = firstBackoff;
            found->second.heard = Clock::now();
            return reportIfResumed();
        }
        // The connection went with the join: the next connection joins again.
        if (!stanza && !connected_) return;
        roomLost(room, stanza ? MessagingError{"the conversation refused the client: " + errorCondition(stanza)}
                              : error.value_or(MessagingError{"the conversation did not take the client back"}));
    });
    sendJoin(room);
}

void MessagingConnection::roomLost(const std::string& room, const MessagingError& why) {
    auto& entry = rooms_.at(room);
    entry.state = RoomState::lost;
    entry.retryAt = Clock::now() + entry.backoff;
    entry.backoff = std::min(entry.backoff * 2, longestBackoff);
    recovering_ = true;
    if (events_.unavailable) events_.unavailable(room, why);
}

void MessagingConnection::heardFrom(const std::string& room) {
    auto found = rooms_.find(room);
    if (found != rooms_.end() && found->second.state == RoomState::joined) found->second.heard = Clock::now();
}

void MessagingConnection::checkOccupancy(const std::string& room) {
    auto found = rooms_.find(room);
    if (found == rooms_.end() || found->second.state != RoomState::joined || found->second.checking) return;
    found->second.checking = true;
    const std::string id = newId();
    auto* iq = xmpp_iq_new(ctx_, "get", id.c_str());
    xmpp_stanza_set_to(iq, (roomJid(room) + "/" + node_).c_str());
    addChild(iq, element(ctx_, "ping", pingNs));
    addPending(id, [this, room](xmpp_stanza_t* stanza, std::optional<MessagingError>) {
        auto found = rooms_.find(room);
        if (found == rooms_.end()) return;  // left meanwhile
        found->second.checking = false;
        found->second.heard = Clock::now();
        // Without an answer there is nothing to go by: a lost connection has its own course, and
        // a slow room is asked again after the next quiet spell.
        if (!stanza || found->second.state != RoomState::joined) return;
        if (attribute(stanza, "type") == "result") return;
        // The room passed the ping on to the client's seat and no one there answers pings: still in.
        const std::string condition = errorCondition(stanza);
        if (condition == "service-unavailable" || condition == "feature-not-implemented") return;
        occupants_.erase(room);
        roomLost(room, MessagingError{"the conversation no longer counts the client in: " + condition});
    });
    xmpp_send(conn_, iq);
    xmpp_stanza_release(iq);
}

void MessagingConnection::checkQuietRooms() {
    if (!isOnline() || !connected_ || server_.roomCheckInterval <= std::chrono::milliseconds::zero()) return;
    const auto quietSince = Clock::now() - server_.roomCheckInterval;
    std::vector<std::string> quiet;
    for (const auto& [room, entry] : rooms_) {
        if (entry.state == RoomState::joined && !entry.checking && entry.heard <= quietSince) quiet.push_back(room);
    }
    for (const auto& room : quiet) checkOccupancy(room);
}

void MessagingConnection::retryLostRooms() {
    if (!isOnline() || !connected_) return;
    const auto now = Clock::now();
    for (auto& [room, entry] : rooms_) {
        if (entry.state == RoomState::lost && entry.retryAt <= now) rejoin(room);
    }
}

void MessagingConnection::reportIfResumed() {
    if (!recovering_ || !isOnline()) return;
    for (const auto& [room, entry] : rooms_) {
        if (entry.state != RoomState::joined) return;
    }
    recovering_ = false;
    if (events_.resumed) events_.resumed();
}

// --- Commands.

void MessagingConnection::open(std::string password, MessagingServer server, Done done) {
    post([this, password = std::move(password), server = std::move(server), done = std::move(done)]() mutable {
        if (state_ == State::online) return done(true, std::nullopt);
        if (state_ == State::opening || state_ == State::closing || conn_) {
            return done(false, MessagingError{"the client is busy signing in or out"});
        }
        if (!isValidName(node_) || resource_.empty() || server.domain.empty() || server.conferenceDomain.empty()) {
            return done(false, MessagingError{"the client id or the service settings are not usable"});
        }
        password_ = std::move(password);
        server_ = std::move(server);
        openDone_ = std::move(done);
        state_ = State::opening;
        rooms_.clear();
        recovering_ = false;
        startAttempt();
    });
}

void MessagingConnection::close(Done done) {
    post([this, done = std::move(done)]() mutable {
        if (conn_ && connected_ && state_ == State::online) {
            closeDone_ = std::move(done);
            state_ = State::closing;
            failAllPending("the client was closed");
            xmpp_disconnect(conn_);
            return;
        }
        if (state_ == State::opening || state_ == State::closing) {
            return done(false, MessagingError{"the client is busy signing in or out"});
        }
        // Not connected (never opened, offline, or between reconnections): nothing to sign out of.
        if (conn_) xmpp_disconnect(conn_);
        state_ = State::closed;
        rooms_.clear();
        recovering_ = false;
        done(true, std::nullopt);
    });
}

void MessagingConnection::lookUp(std::string room, Found found) {
    post([this, room = std::move(room), found = std::move(found)]() mutable {
        if (!isOnline()) return found(false, MessagingError{"the client is not signed in"});
        if (!isValidName(room)) return found(false, MessagingError{"not a conversation id"});
        const std::string id = newId();
        auto* iq = xmpp_iq_new(ctx_, "get", id.c_str());
        xmpp_stanza_set_to(iq, roomJid(room).c_str());
        addChild(iq, element(ctx_, "query", discoInfoNs));
        addPending(id, [found = std::move(found)](xmpp_stanza_t* stanza, std::optional<MessagingError> error) {
            if (!stanza) return found(false, error);
            if (attribute(stanza, "type") == "result") return found(true, std::nullopt);
            const std::string condition = errorCondition(stanza);
            if (condition == "item-not-found") return found(false, std::nullopt);
            found(false, MessagingError{"the lookup failed: " + condition});
        });
        xmpp_send(conn_, iq);
        xmpp_stanza_release(iq);
    });
}

void MessagingConnection::sendJoin(const std::string& room) {
    auto* presence = xmpp_presence_new(ctx_);
    xmpp_stanza_set_to(presence, (roomJid(room) + "/" + node_).c_str());
    auto* x = element(ctx_, "x", mucNs);
    auto* history = element(ctx_, "history", nullptr);
    xmpp_stanza_set_attribute(history, "maxstanzas", "0");
    addChild(x, history);
    addChild(presence, x);
    xmpp_send(conn_, presence);
    xmpp_stanza_release(presence);
}

void MessagingConnection::join(std::string room, Done done) {
    post([this, room = std::move(room), done = std::move(done)]() mutable {
        if (!isOnline()) return done(false, MessagingError{"the client is not signed in"});
        if (!isValidName(room)) return done(false, MessagingError{"not a conversation id"});
        addPending("join:" + room,
                   [this, room, done = std::move(done)](xmpp_stanza_t* stanza, std::optional<MessagingError> error) {
                       if (!stanza) return done(false, error);
                       if (attribute(stanza, "type") == "error") {
                           return done(false, MessagingError{"the join was refused: " + errorCondition(stanza)});
                       }
                       rooms_[room] = Room{RoomState::joined, firstBackoff, {}, Clock::now(), false};
                       done(true, std::nullopt);
                       reportIfResumed();
                   });
        sendJoin(room);
    });
}

void MessagingConnection::quit(std::string room, Done done) {
    post([this, room = std::move(room), done = std::move(done)]() mutable {
        if (!isOnline()) return done(false, MessagingError{"the client is not signed in"});
        if (!isValidName(room)) return done(false, MessagingError{"not a conversation id"});
        // Nothing to leave in a room the client is not in; a lost room is forgotten, so no retry follows.
        if (!isInRoom(room)) {
            rooms_.erase(room);
            return done(true, std::nullopt);
        }
        addPending("quit:" + room,
                   [done = std::move(done)](xmpp_stanza_t* stanza, std::optional<MessagingError> error) {
                       done(stanza != nullptr, error);
                   });
        auto* presence = xmpp_presence_new(ctx_);
        xmpp_stanza_set_type(presence, "unavailable");
        xmpp_stanza_set_to(presence, (roomJid(room) + "/" + node_).c_str());
        xmpp_send(conn_, presence);
        xmpp_stanza_release(presence);
    });
}

void MessagingConnection::send(std::string room, std::shared_ptr<const MessagingMessage> message, Done done) {
    post([this, room = std::move(room), message = std::move(message), done = std::move(done)]() mutable {
        if (!isOnline()) return done(false, MessagingError{"the client is not signed in"});
        if (!isValidName(room) || !message) return done(false, MessagingError{"nothing to send"});
        auto entry = rooms_.find(room);
        if (entry != rooms_.end() && entry->second.state == RoomState::lost) {
            return done(false, MessagingError{"the conversation is not available; the client is joining it again"});
        }
        const std::string id = newId();
        auto* stanza = xmpp_message_new(ctx_, "groupchat", roomJid(room).c_str(), id.c_str());
        auto* body = element(ctx_, "body", nullptr);
        addText(ctx_, body, message->text.value_or(""));
        addChild(stanza, body);
        if (message->typed) {
            auto* typed = element(ctx_, "typed", typedNs);
            xmpp_stanza_set_attribute(typed, "type", std::to_string(message->mediaType).c_str());
            if (message->attributes && message->attributes->is_object()) {
                for (const auto& [name, value] : message->attributes->items()) {
                    if (!value.is_string()) continue;
                    auto* entry = element(ctx_, "attribute", nullptr);
                    xmpp_stanza_set_attribute(entry, "name", name.c_str());
                    addText(ctx_, entry, value.get<std::string>());
                    addChild(typed, entry);
                }
            }
            addChild(stanza, typed);
        }
        // The room passes the message back to its sender once it has gone out to
        // the others: that copy is the acknowledgement, and no one else's message.
        addPending("send:" + id,
                   [this, room, done = std::move(done)](xmpp_stanza_t* answer, std::optional<MessagingError> error) {
                       if (!answer) return done(false, error);
                       if (attribute(answer, "type") == "error") {
                           const std::string condition = errorCondition(answer);
                           done(false, MessagingError{"the message was refused: " + condition});
                           // A room that no longer knows the client refuses its messages so; a room that went
                           // away with its node, and came back empty on another, says nothing else.
                           if (condition == "not-acceptable" || condition == "item-not-found") checkOccupancy(room);
                           return;
                       }
                       done(true, std::nullopt);
                   });
        sentIds_.push_back(id);
        if (sentIds_.size() > rememberedSentIds) sentIds_.pop_front();
        xmpp_send(conn_, stanza);
        xmpp_stanza_release(stanza);
    });
}

void MessagingConnection::query(std::string room, int limit, Messages messages) {
    post([this, room = std::move(room), limit, messages = std::move(messages)]() mutable {
        if (!isOnline()) return messages({}, MessagingError{"the client is not signed in"});
        if (!isValidName(room)) return messages({}, MessagingError{"not a conversation id"});
        if (limit < 1 || limit > 1000) return messages({}, MessagingError{"the limit must lie between 1 and 1000"});
        const std::string queryId = newId();
        ArchiveQuery query;
        query.room = room;
        query.limit = limit;
        query.callback = std::move(messages);
        archiveQueries_[queryId] = std::move(query);
        requestArchivePage(queryId, "");
    });
}

void MessagingConnection::requestArchivePage(const std::string& queryId, const std::string& before) {
    auto& query = archiveQueries_.at(queryId);
    query.page.clear();
    ++query.pages;
    const int wanted = std::min(archivePageSize, query.limit - static_cast<int>(query.collected.size()));
    const std::string id = newId();
    auto* iq = xmpp_iq_new(ctx_, "set", id.c_str());
    xmpp_stanza_set_to(iq, roomJid(query.room).c_str());
    auto* q = element(ctx_, "query", mamNs);
    xmpp_stanza_set_attribute(q, "queryid", queryId.c_str());
    auto* set = element(ctx_, "set", rsmNs);
    auto* max = element(ctx_, "max", nullptr);
    addText(ctx_, max, std::to_string(wanted));
    addChild(set, max);
    // An empty <before/> asks for the newest page; a filled one for the page before that item.
    auto* beforeElement = element(ctx_, "before", nullptr);
    if (!before.empty()) addText(ctx_, beforeElement, before);
    addChild(set, beforeElement);
    addChild(q, set);
    addChild(iq, q);
    addPending(id, [this, queryId](xmpp_stanza_t* stanza, std::optional<MessagingError> error) {
        auto found = archiveQueries_.find(queryId);
        if (found == archiveQueries_.end()) return;
        auto& query = found->second;
        auto finish = [&](std::optional<MessagingError> failure) {
            auto callback = std::move(query.callback);
            auto collected = std::move(query.collected);
            archiveQueries_.erase(found);
            if (failure) return callback({}, failure);
            callback(std::move(collected), std::nullopt);
        };
        if (!stanza) return finish(error);
        if (attribute(stanza, "type") != "result") {
            return finish(MessagingError{"the history query failed: " + errorCondition(stanza)});
        }
        // Each page comes oldest first and goes in front of the newer ones already held.
        query.collected.insert(query.collected.begin(), query.page.begin(), query.page.end());
        auto* fin = xmpp_stanza_get_child_by_name_and_ns(stanza, "fin", mamNs);
        auto* set = fin ? xmpp_stanza_get_child_by_name_and_ns(fin, "set", rsmNs) : nullptr;
        auto* first = set ? xmpp_stanza_get_child_by_name(set, "first") : nullptr;
        const std::string firstId = first ? MessagingStanza::plainText(first).value_or("") : "";
        const bool complete = !fin || attribute(fin, "complete") == "true";
        if (static_cast<int>(query.collected.size()) >= query.limit || complete || query.page.empty() ||
            firstId.empty() || query.pages >= maxArchivePages) {
            if (static_cast<int>(query.collected.size()) > query.limit) {
                query.collected.erase(query.collected.begin(), query.collected.end() - query.limit);
            }
            return finish(std::nullopt);
        }
        requestArchivePage(queryId, firstId);
    });
    xmpp_send(conn_, iq);
    xmpp_stanza_release(iq);
}

// --- Stanzas from the server.

void MessagingConnection::handleIq(xmpp_stanza_t* stanza) {
    const std::string type = attribute(stanza, "type");
    if (type == "result" || type == "error") {
        answerPending(attribute(stanza, "id"), stanza);
        return;
    }
    if (type != "get" && type != "set") return;
    xmpp_stanza_t* reply = nullptr;
    if (xmpp_stanza_get_child_by_name_and_ns(stanza, "ping", pingNs)) {
        reply = xmpp_stanza_reply(stanza);
        xmpp_stanza_set_type(reply, "result");
    } else {
        reply = xmpp_stanza_reply_error(stanza, "cancel", "service-unavailable", nullptr);
    }
    if (reply) {
        xmpp_send(conn_, reply);
        xmpp_stanza_release(reply);
    }
}

void MessagingConnection::handleMessage(xmpp_stanza_t* stanza) {
    const std::string from = attribute(stanza, "from");
    if (from.empty()) return;
    const std::string type = attribute(stanza, "type");
    const std::string id = attribute(stanza, "id");
    if (type == "error") {
        answerPending("send:" + id, stanza);
        return;
    }
    if (auto* result = xmpp_stanza_get_child_by_name_and_ns(stanza, "result", mamNs)) {
        handleArchiveResult(stanza, result, from);
        return;
    }
    if (type != "groupchat") return;
    if (jidPart(ctx_, from, xmpp_jid_domain) != server_.conferenceDomain) return;
    const std::string room = jidPart(ctx_, from, xmpp_jid_node);
    const std::string nick = jidPart(ctx_, from, xmpp_jid_resource);
    if (!isInRoom(room) || nick.empty()) return;  // the room's own notices, or a room we are not in
    heardFrom(room);
    if (!id.empty() && answerPending("send:" + id, stanza)) return;
    if (!id.empty() && std::find(sentIds_.begin(), sentIds_.end(), id) != sentIds_.end()) return;
    if (!xmpp_stanza_get_child_by_name(stanza, "body") && !xmpp_stanza_get_child_by_ns(stanza, typedNs)) return;
    std::string sender;
    auto roomOccupants = occupants_.find(room);
    if (roomOccupants != occupants_.end()) {
        auto occupant = roomOccupants->second.find(nick);
        if (occupant != roomOccupants->second.end()) sender = occupant->second.memberId;
    }
    auto message = MessagingStanza::decode(stanza, room, sender);
    message->sendTimestamp = nowMilliseconds();
    if (events_.message) events_.message(std::move(message));
}

void MessagingConnection::handleArchiveResult(xmpp_stanza_t*, xmpp_stanza_t* result, const std::string& from) {
    auto query = archiveQueries_.find(attribute(result, "queryid"));
    if (query == archiveQueries_.end() || from != roomJid(query->second.room)) return;
    auto* forwarded = xmpp_stanza_get_child_by_name_and_ns(result, "forwarded", forwardNs);
    auto* original = forwarded ? xmpp_stanza_get_child_by_name(forwarded, "message") : nullptr;
    if (!original) return;
    const std::string originalFrom = attribute(original, "from");
    const std::string nick = jidPart(ctx_, originalFrom, xmpp_jid_resource);
    if (nick.empty()) return;
    // The room appends the sender's real account last; a sender's own claim would come before it.
    std::string account;
    for (auto* child = xmpp_stanza_get_children(original); child; child = xmpp_stanza_get_next(child)) {
        if (!xmpp_stanza_is_tag(child) || std::strcmp(xmpp_stanza_get_name(child), "x") != 0) continue;
        const char* ns = xmpp_stanza_get_ns(child);
        if (!ns || std::strcmp(ns, mucUserNs) != 0) continue;
        account = attribute(xmpp_stanza_get_child_by_name(child, "item"), "jid");
    }
    std::string sender;
    if (jidPart(ctx_, account, xmpp_jid_node) == nick && jidPart(ctx_, account, xmpp_jid_domain) == server_.domain) {
        sender = nick;
    }
    auto message = MessagingStanza::decode(original, query->second.room, sender);
    auto* delay = xmpp_stanza_get_child_by_name_and_ns(forwarded, "delay", delayNs);
    message->sendTimestamp = delay ? parseStamp(attribute(delay, "stamp")) : 0;
    if (message->messageId.empty()) message->messageId = attribute(result, "id");
    query->second.page.push_back(std::move(message));
}

void MessagingConnection::handlePresence(xmpp_stanza_t* stanza) {
    const std::string from = attribute(stanza, "from");
    if (jidPart(ctx_, from, xmpp_jid_domain) != server_.conferenceDomain) return;
    const std::string room = jidPart(ctx_, from, xmpp_jid_node);
    const std::string nick = jidPart(ctx_, from, xmpp_jid_resource);
    if (room.empty() || nick.empty()) return;
    const std::string type = attribute(stanza, "type");
    if (type == "error") {
        if (nick == node_) answerPending("join:" + room, stanza);
        return;
    }
    heardFrom(room);
    auto* x = xmpp_stanza_get_child_by_name_and_ns(stanza, "x", mucUserNs);
    auto* item = x ? xmpp_stanza_get_child_by_name(x, "item") : nullptr;
    std::set<std::string> codes;
    if (x) {
        for (auto* child = xmpp_stanza_get_children(x); child; child = xmpp_stanza_get_next(child)) {
            if (xmpp_stanza_is_tag(child) && std::strcmp(xmpp_stanza_get_name(child), "status") == 0) {
                codes.insert(attribute(child, "code"));
            }
        }
    }
    const bool self = codes.count("110") > 0;
    if (type.empty()) {
        const std::string account = attribute(item, "jid");
        Occupant occupant;
        if (jidPart(ctx_, account, xmpp_jid_node) == nick &&
            jidPart(ctx_, account, xmpp_jid_domain) == server_.domain) {
            occupant.memberId = nick;
        }
        occupants_[room][nick] = occupant;
        if (self) answerPending("join:" + room, stanza);
        return;
    }
    if (type != "unavailable") return;
    std::string memberId;
    auto roomOccupants = occupants_.find(room);
    if (roomOccupants != occupants_.end()) {
        auto occupant = roomOccupants->second.find(nick);
        if (occupant != roomOccupants->second.end()) {
            memberId = occupant->second.memberId;
            roomOccupants->second.erase(occupant);
        }
    }
    const bool removed = codes.count("307") || codes.count("301") || codes.count("321") || codes.count("322");
    std::string by;
    if (auto* actor = item ? xmpp_stanza_get_child_by_name(item, "actor") : nullptr) {
        by = attribute(actor, "nick");
        if (by.empty()) by = jidPart(ctx_, attribute(actor, "jid"), xmpp_jid_node);
    }
    if (self) {
        occupants_.erase(room);
        const bool leaving = pending_.count("quit:" + room) > 0;
        auto entry = rooms_.find(room);
        // Neither left nor removed (the room's node shuts down, or the room ended): the client
        // is still meant to be in the room and joins it again.
        if (!leaving && !removed && entry != rooms_.end()) {
            if (entry->second.state == RoomState::joined) {
                std::string status;
                for (const auto& code : codes) status += code == "110" ? "" : " " + code;
                roomLost(room, MessagingError{"the conversation let the client go" +
                                              (status.empty() ? std::string() : " (status" + status + ")")});
            }
            return;
        }
        rooms_.erase(room);
        answerPending("quit:" + room, stanza);
        if (removed && events_.kicked) events_.kicked(room, by);
        return;
    }
    if (removed && !memberId.empty() && events_.membersRemoved) events_.membersRemoved(room, {memberId}, by);
}

}  // namespace cloud
