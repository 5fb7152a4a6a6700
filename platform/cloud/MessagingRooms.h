#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "cloud/MessagingEvents.h"

typedef struct _xmpp_stanza_t xmpp_stanza_t;

namespace cloud {

class MessagingLink;

// The multi-user chat rooms the owner is in, on the connection's thread: joining and leaving, who
// sits in each room, the room messages going out and coming in, and keeping the owner in its rooms
// (joined again after a new sign-in or a refusal, with a back-off; asked after when quiet).
class MessagingRooms {
public:
    MessagingRooms(MessagingLink& link, const MessagingEvents& events);
    MessagingRooms(const MessagingRooms&) = delete;
    MessagingRooms& operator=(const MessagingRooms&) = delete;

    // --- Commands; the connection is signed in.
    void lookUp(const std::string& room, MessagingFound found);
    void join(const std::string& room, MessagingDone done);
    void quit(const std::string& room, MessagingDone done);
    void send(const std::string& room, std::shared_ptr<const MessagingMessage> message, MessagingDone done);

    // --- Stanzas from the service.
    void handleMessage(xmpp_stanza_t* stanza, const std::string& from);
    void handlePresence(xmpp_stanza_t* stanza);

    // --- Each turn of the connection's loop.
    void retryLostRooms();
    void checkQuietRooms();

    // --- The session's course.
    // A new session is in no room: every room the owner is in is joined again, a lost one at once too.
    void rejoinAll();
    // The stream ended: who sits where is unknown.
    void forgetOccupants();
    // The owner is in no room.
    void forgetRooms();
    // The owner was told of a pause, and is told when the connection and every room are back.
    void markRecovering() { recovering_ = true; }

private:
    using Clock = std::chrono::steady_clock;
    // A conversation the owner is in: joined on this connection, being joined again after a
    // reconnection or a refusal, or lost (the service refused it; tried again at `retryAt`).
    enum class RoomState { joined, rejoining, lost };
    struct Room {
        RoomState state = RoomState::joined;
        std::chrono::milliseconds backoff{};
        Clock::time_point retryAt{};
        Clock::time_point heard{};  // when the room last showed that the client is in it
        bool checking = false;      // a self-ping is on its way
        std::string conversation;   // the id as the owner spelt it, which every report carries
    };
    struct Occupant {
        std::string memberId;  // empty when the room's word on the real account does not match the name
    };

    void sendJoin(const std::string& room);
    void sendLeave(const std::string& room);
    // Joins a room the owner is in again, on a new connection or after the service refused it.
    void rejoin(const std::string& room);
    void roomLost(const std::string& room, const MessagingError& why);
    void heardFrom(const std::string& room);
    // Asks the room, by pinging the client's own seat in it, whether it still counts the client
    // in; a room that does not is lost and joined again.
    void checkOccupancy(const std::string& room);
    // Reports resumed once the connection is up and every room is joined again, after the owner heard otherwise.
    void reportIfResumed();
    bool isInRoom(const std::string& room) const;
    // The owner's id for the room the service names so; the service's name for a room the owner is not in.
    std::string conversationId(const std::string& room) const;

    MessagingLink& link_;
    const MessagingEvents& events_;
    // Rooms and their occupants go by the room's name as the service spells it (folded).
    std::map<std::string, Room> rooms_;
    // The owner was told of a pause or a lost room and has not yet been told that all is back.
    bool recovering_ = false;
    std::map<std::string, std::map<std::string, Occupant>> occupants_;
    std::deque<std::string> sentIds_;
};

}  // namespace cloud
