#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cloud/MessagingError.h"
#include "cloud/MessagingMessage.h"
#include "cloud/MessagingServer.h"

typedef struct _xmpp_ctx_t xmpp_ctx_t;
typedef struct _xmpp_conn_t xmpp_conn_t;
typedef struct _xmpp_stanza_t xmpp_stanza_t;

namespace cloud {

class MessagingSignIn;

// One XMPP sign-in on its own thread, which runs libstrophe's event loop and
// nothing else. Calls from other threads queue a command for that thread;
// replies and events are called on it, so callers hand in functions that post
// to where they are wanted. Conversations are multi-user chat rooms on the
// server's conference domain, joined under the account's own name.
class MessagingConnection {
public:
    using Done = std::function<void(bool succeeded, std::optional<MessagingError> error)>;
    using Found = std::function<void(bool found, std::optional<MessagingError> error)>;
    using Messages =
        std::function<void(std::vector<std::shared_ptr<MessagingMessage>> messages, std::optional<MessagingError>)>;

    struct Events {
        std::function<void()> paused;
        std::function<void()> resuming;
        std::function<void()> resumed;
        // A conversation the owner is in could not be joined again; it is tried again after its back-off.
        std::function<void(std::string room, MessagingError error)> unavailable;
        std::function<void(std::optional<MessagingError>)> offline;
        std::function<void(std::shared_ptr<MessagingMessage>)> message;
        std::function<void(std::string room, std::string byClientId)> kicked;
        std::function<void(std::string room, std::vector<std::string> clientIds, std::string byClientId)>
            membersRemoved;
    };

    MessagingConnection(std::string node, std::string resource, Events events);
    ~MessagingConnection();
    MessagingConnection(const MessagingConnection&) = delete;
    MessagingConnection& operator=(const MessagingConnection&) = delete;

    void open(std::string password, MessagingServer server, Done done);
    void lookUp(std::string room, Found found);
    void join(std::string room, Done done);
    void quit(std::string room, Done done);
    void send(std::string room, std::shared_ptr<const MessagingMessage> message, Done done);
    void query(std::string room, int limit, Messages messages);
    void close(Done done);

    // Whether a text may serve as an account or room name (an XMPP local part we accept).
    static bool isValidName(const std::string& name);

private:
    enum class State { idle, opening, online, waiting, reconnecting, closing, closed, offline };
    using Clock = std::chrono::steady_clock;
    // Called with the answering stanza, or with none and an error when the
    // answer did not come in time or the connection went away.
    using Pending = std::function<void(xmpp_stanza_t* stanza, std::optional<MessagingError> error)>;
    struct PendingEntry {
        Clock::time_point deadline;
        Pending handler;
    };
    // A conversation the owner is in: joined on this connection, being joined again after a
    // reconnection or a refusal, or lost (the service refused it; tried again at `retryAt`).
    enum class RoomState { joined, rejoining, lost };
    struct Room {
        RoomState state = RoomState::joined;
        std::chrono::milliseconds backoff{};
        Clock::time_point retryAt{};
        Clock::time_point heard{};  // when the room last showed that the client is in it
        bool checking = false;      // a self-ping is on its way
    };
    struct Occupant {
        std::string memberId;  // empty when the room's word on the real account does not match the name
    };
    struct ArchiveQuery {
        std::string room;
        int limit = 0;
        int pages = 0;
        std::vector<std::shared_ptr<MessagingMessage>> collected;
        std::vector<std::shared_ptr<MessagingMessage>> page;
        Messages callback;
    };

    void post(std::function<void()> command);
    void run();
    // Sleeps until the socket has data, a command is posted, or the time-out passes.
    void waitForSocketOrCommand();
    void runCommands();
    void startAttempt();
    void releaseConnection();
    void checkDeadlines();
    void failAllPending(const std::string& why);
    bool isOnline() const { return state_ == State::online && conn_ != nullptr; }

    friend struct MessagingCallbacks;
    void connectionEvent(int event, int error, const std::string& streamError, bool conflict);
    void handleIq(xmpp_stanza_t* stanza);
    void handleMessage(xmpp_stanza_t* stanza);
    void handlePresence(xmpp_stanza_t* stanza);
    void handleArchiveResult(xmpp_stanza_t* stanza, xmpp_stanza_t* result, const std::string& from);

    void addPending(const std::string& key, Pending handler);
    bool answerPending(const std::string& key, xmpp_stanza_t* stanza);
    void sendJoin(const std::string& room);
    // Joins a room the owner is in again, on a new connection or after the service refused it.
    void rejoin(const std::string& room);
    void roomLost(const std::string& room, const MessagingError& why);
    void retryLostRooms();
    void heardFrom(const std::string& room);
    // Asks the room, by pinging the client's own seat in it, whether it still counts the client
    // in; a room that does not is lost and joined again.
    void checkOccupancy(const std::string& room);
    void checkQuietRooms();
    // Reports resumed once the connection is up and every room is joined again, after the owner heard otherwise.
    void reportIfResumed();
    bool isInRoom(const std::string& room) const;
    void requestArchivePage(const std::string& queryId, const std::string& before);

    std::string roomJid(const std::string& room) const;
    std::string bareJid() const;
    std::string newId();

    const std::string node_;
    const std::string resource_;
    const Events events_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> commands_;
    bool stopping_ = false;
    // Made readable by every post, so that a command never waits for the loop's time-out.
    int wakeFd_ = -1;
    std::thread thread_;

    // Everything below belongs to the connection's thread.
    xmpp_ctx_t* ctx_ = nullptr;
    xmpp_conn_t* conn_ = nullptr;
    std::unique_ptr<MessagingSignIn> signIn_;  // the current connection's, until it is released
    std::string streamError_;                  // the current connection's stream error, when the server sent one
    bool streamConflict_ = false;
    std::vector<MessagingEndpoint> targets_;  // this round's addresses, in the order tried
    std::size_t target_ = 0;                  // the one being tried
    bool tryNextTarget_ = false;
    int socketFd_ = -1;  // the current connection's socket, once it exists
    bool connected_ = false;
    bool finished_ = false;  // the current conn_ has ended and waits to be released
    State state_ = State::idle;
    std::string password_;
    MessagingServer server_;
    Done openDone_;
    Done closeDone_;
    std::chrono::milliseconds backoff_;
    int refusals_ = 0;  // refused sign-ins in a row
    Clock::time_point signedInAt_;
    // A takeover that came right after this client's own sign-in is tried again once, quietly: across a
    // cluster's nodes the service may put two sign-ins in the wrong order and end the newer one.
    bool retryingConflict_ = false;  // the attempts under way are that retry; the owner has heard nothing
    bool sessionIsRetry_ = false;    // the session came from that retry: another takeover is final
    Clock::time_point reconnectAt_;
    std::map<std::string, Room> rooms_;
    // The owner was told of a pause or a lost room and has not yet been told that all is back.
    bool recovering_ = false;
    std::map<std::string, std::map<std::string, Occupant>> occupants_;
    std::map<std::string, PendingEntry> pending_;
    std::deque<std::string> sentIds_;
    std::map<std::string, ArchiveQuery> archiveQueries_;
    unsigned long counter_ = 0;
};

}  // namespace cloud
