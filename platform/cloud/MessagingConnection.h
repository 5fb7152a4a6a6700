#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cloud/MessagingArchive.h"
#include "cloud/MessagingEvents.h"
#include "cloud/MessagingLink.h"
#include "cloud/MessagingRooms.h"
#include "cloud/MessagingServer.h"
#include "cloud/MessagingSession.h"

namespace cloud {

// One XMPP sign-in on its own thread, which runs libstrophe's event loop and
// nothing else. Calls from other threads queue a command for that thread;
// replies and events are called on it, so callers hand in functions that post
// to where they are wanted. Conversations are multi-user chat rooms on the
// server's conference domain, joined under the account's own name.
//
// The connection keeps the thread, the commands, the replies awaited and the
// routing of what comes in; the session, the rooms and the archive each do
// their own part of the protocol on it.
class MessagingConnection final : private MessagingLink, private MessagingSession::Owner {
public:
    using Done = MessagingDone;
    using Found = MessagingFound;
    using Messages = MessagingMessages;
    using Events = MessagingEvents;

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

private:
    using Clock = std::chrono::steady_clock;
    struct PendingEntry {
        Clock::time_point deadline;
        Pending handler;
        // Where the iq request filed under this id went; none when no iq went out under it.
        std::optional<std::string> addressee;
    };

    void post(std::function<void()> command);
    void run();
    // Sleeps until the socket has data, a command is posted, or the time-out passes.
    void waitForSocketOrCommand();
    void runCommands();
    void checkDeadlines();
    void handleIq(xmpp_stanza_t* stanza);
    // Whether a reply from `from` may answer a request sent to `addressee`.
    bool answersFor(const std::string& addressee, const std::string& from) const;
    void handleMessage(xmpp_stanza_t* stanza);

    // MessagingLink
    xmpp_ctx_t* context() const override { return session_.context(); }
    const std::string& node() const override { return session_.node(); }
    const MessagingServer& server() const override { return session_.server(); }
    bool isOnline() const override { return session_.isOnline(); }
    bool isConnected() const override { return session_.isConnected(); }
    std::string newId() override { return session_.newId(); }
    void send(xmpp_stanza_t* stanza) override;
    void expect(const std::string& key, Pending handler) override;
    bool answer(const std::string& key, xmpp_stanza_t* stanza) override;
    bool awaits(const std::string& key) const override { return pending_.count(key) > 0; }

    // MessagingSession::Owner
    void received(xmpp_stanza_t* stanza) override;
    void failPending(const std::string& why) override;
    void connectionEnded() override { rooms_.forgetOccupants(); }
    void sessionResumed() override { rooms_.rejoinAll(); }
    void sessionPaused() override { rooms_.markRecovering(); }
    void forgetRooms() override { rooms_.forgetRooms(); }

    const Events events_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> commands_;
    bool stopping_ = false;
    // Made readable by every post, so that a command never waits for the loop's time-out.
    int wakeFd_ = -1;

    // Everything below belongs to the connection's thread.
    MessagingSession session_;
    MessagingRooms rooms_;
    MessagingArchive archive_;
    std::map<std::string, PendingEntry> pending_;

    std::thread thread_;
};

}  // namespace cloud
