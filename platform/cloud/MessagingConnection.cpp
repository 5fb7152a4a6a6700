#include "cloud/MessagingConnection.h"

#include <poll.h>
#include <pthread.h>
#include <strophe.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>

#include "cloud/MessagingXml.h"

namespace cloud {

using namespace xml;

namespace {

constexpr unsigned long loopTimeoutMs = MessagingSession::turnMs;

// Reads that one wake-up may take: libstrophe reads at most a few kilobytes per
// turn, and data its TLS layer already holds makes the socket look idle.
constexpr int readsPerWake = 8;

}  // namespace

MessagingConnection::MessagingConnection(std::string node, std::string resource, Events events)
    : events_(std::move(events)),
      session_(std::move(node), std::move(resource), events_, *this),
      rooms_(*this, events_),
      archive_(*this) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
}

MessagingConnection::~MessagingConnection() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // A sign-in that waits on a quiet service holds the thread: it is broken off, so the join returns at once.
    session_.interrupt();
    wake_.notify_all();
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
    }
    thread_.join();
    if (wakeFd_ >= 0) ::close(wakeFd_);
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
    pollfd watched[2] = {{session_.socketFd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(watched, 2, static_cast<int>(loopTimeoutMs)) > 0 && (watched[1].revents & POLLIN)) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto read = ::read(wakeFd_, &count, sizeof count);
    }
}

void MessagingConnection::run() {
    // A write to a server that has just closed the connection must fail with EPIPE, which
    // the session handles as a lost connection, not raise SIGPIPE, which ends the program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    session_.attachToThisThread();
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (stopping_) break;
            // Idle without a connection: sleep until a command comes.
            if (!session_.hasConnection() && commands_.empty() && !session_.isWaiting()) {
                wake_.wait(lock, [this] { return stopping_ || !commands_.empty(); });
                if (stopping_) break;
            }
        }
        runCommands();
        if (session_.isStreaming() && wakeFd_ >= 0) {
            // Send what the commands queued and read what has come, then sleep
            // until the socket or a new command needs the thread.
            for (int i = 0; i < readsPerWake; ++i) xmpp_run_once(session_.context(), 0);
            waitForSocketOrCommand();
        } else if (session_.hasConnection()) {
            // While connecting, libstrophe's loop waits on its own socket; the short time-out picks up commands.
            xmpp_run_once(session_.context(), loopTimeoutMs);
        } else if (session_.isWaiting()) {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(loopTimeoutMs),
                           [this] { return stopping_ || !commands_.empty(); });
        }
        session_.settle();
        checkDeadlines();
        rooms_.retryLostRooms();
        rooms_.checkQuietRooms();
        session_.reconnectIfDue();
    }
    session_.end();
}

void MessagingConnection::runCommands() {
    std::deque<std::function<void()>> commands;
    {
        std::lock_guard lock(mutex_);
        commands.swap(commands_);
    }
    for (auto& command : commands) command();
}

// --- Replies awaited.

void MessagingConnection::expect(const std::string& key, Pending handler) {
    auto earlier = pending_.find(key);
    if (earlier != pending_.end()) {
        // A second join or quit of the same room before the first was answered: the first gives way.
        auto displaced = std::move(earlier->second.handler);
        pending_.erase(earlier);
        displaced(nullptr, MessagingError{"replaced by a later request"});
    }
    pending_[key] = PendingEntry{Clock::now() + server().replyTimeout, std::move(handler), std::nullopt};
}

bool MessagingConnection::answer(const std::string& key, xmpp_stanza_t* stanza) {
    auto found = pending_.find(key);
    if (found == pending_.end()) return false;
    auto handler = std::move(found->second.handler);
    pending_.erase(found);
    handler(stanza, std::nullopt);
    return true;
}

void MessagingConnection::send(xmpp_stanza_t* stanza) {
    const char* name = xmpp_stanza_get_name(stanza);
    const std::string type = attribute(stanza, "type");
    if (name && std::strcmp(name, "iq") == 0 && (type == "get" || type == "set")) {
        auto found = pending_.find(attribute(stanza, "id"));
        if (found != pending_.end()) found->second.addressee = attribute(stanza, "to");
    }
    session_.send(stanza);
}

bool MessagingConnection::answersFor(const std::string& addressee, const std::string& from) const {
    // The service writes an address's name and domain folded, whatever the request spelt.
    auto* ctx = session_.context();
    auto same = [ctx](const std::string& a, const std::string& b) {
        return foldedName(jidPart(ctx, a, xmpp_jid_node)) == foldedName(jidPart(ctx, b, xmpp_jid_node)) &&
               foldedName(jidPart(ctx, a, xmpp_jid_domain)) == foldedName(jidPart(ctx, b, xmpp_jid_domain)) &&
               jidPart(ctx, a, xmpp_jid_resource) == jidPart(ctx, b, xmpp_jid_resource);
    };
    if (same(from, addressee)) return true;
    // The server answers for itself and for the account's bare address, naming either or nothing.
    const std::string bare = node() + "@" + server().domain;
    auto isServer = [&](const std::string& jid) {
        return jid.empty() || same(jid, server().domain) || same(jid, bare);
    };
    return isServer(addressee) && isServer(from);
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

void MessagingConnection::failPending(const std::string& why) {
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [key, entry] : pending) entry.handler(nullptr, MessagingError{why});
}

// --- Commands.

void MessagingConnection::open(std::string password, MessagingServer server, Done done) {
    post([this, password = std::move(password), server = std::move(server), done = std::move(done)]() mutable {
        session_.open(std::move(password), std::move(server), std::move(done));
    });
}

void MessagingConnection::close(Done done) {
    post([this, done = std::move(done)]() mutable { session_.close(std::move(done)); });
}

void MessagingConnection::lookUp(std::string room, Found found) {
    post([this, room = std::move(room), found = std::move(found)]() mutable { rooms_.lookUp(room, std::move(found)); });
}

void MessagingConnection::join(std::string room, Done done) {
    post([this, room = std::move(room), done = std::move(done)]() mutable { rooms_.join(room, std::move(done)); });
}

void MessagingConnection::quit(std::string room, Done done) {
    post([this, room = std::move(room), done = std::move(done)]() mutable { rooms_.quit(room, std::move(done)); });
}

void MessagingConnection::send(std::string room, std::shared_ptr<const MessagingMessage> message, Done done) {
    post([this, room = std::move(room), message = std::move(message), done = std::move(done)]() mutable {
        rooms_.send(room, std::move(message), std::move(done));
    });
}

void MessagingConnection::query(std::string room, int limit, Messages messages) {
    post([this, room = std::move(room), limit, messages = std::move(messages)]() mutable {
        archive_.query(room, limit, std::move(messages));
    });
}

// --- Stanzas from the server.

void MessagingConnection::received(xmpp_stanza_t* stanza) {
    const char* name = xmpp_stanza_get_name(stanza);
    if (!name) return;
    if (std::strcmp(name, "message") == 0) {
        handleMessage(stanza);
    } else if (std::strcmp(name, "presence") == 0) {
        rooms_.handlePresence(stanza);
    } else if (std::strcmp(name, "iq") == 0) {
        handleIq(stanza);
    }
}

void MessagingConnection::handleMessage(xmpp_stanza_t* stanza) {
    const std::string from = attribute(stanza, "from");
    if (from.empty()) return;
    // An error answers a message sent to a room; an archive result belongs to a history query.
    if (attribute(stanza, "type") != "error" && archive_.handleMessage(stanza, from)) return;
    rooms_.handleMessage(stanza, from);
}

void MessagingConnection::handleIq(xmpp_stanza_t* stanza) {
    const std::string type = attribute(stanza, "type");
    if (type == "result" || type == "error") {
        // Any account can send a reply under a pending id (the names of joins and leaves are
        // public, a request's id may be guessed): only the addressee's reply counts.
        const std::string id = attribute(stanza, "id");
        auto found = pending_.find(id);
        if (found == pending_.end() || !found->second.addressee) return;
        if (answersFor(*found->second.addressee, attribute(stanza, "from"))) answer(id, stanza);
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
    if (reply) session_.send(reply);
}

}  // namespace cloud
