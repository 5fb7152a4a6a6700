/*
 * Turns room commands into XMPP stanzas and the service's stanzas into events, keeping one state
 * per room. A command files a handler with the link under a key such as "join:" plus the room or
 * "send:" plus the id, then sends; handlePresence and handleMessage later hand the matching stanza
 * to that handler, which settles the outcome. A room that refuses or drops the client becomes
 * lost, and retryLostRooms joins it again after a growing pause. The recovering_ flag spans such
 * an outage until reportIfResumed finds the client signed in and no room outstanding.
 */
#include "cloud/MessagingRooms.h"

#include <strophe.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "cloud/MessagingLink.h"
#include "cloud/MessagingStanza.h"
#include "cloud/MessagingXml.h"
#include "foundation/Dates.h"

namespace cloud {

using namespace xml;

namespace {

constexpr const char* typedNs = MessagingStanza::typedNamespace;
constexpr auto firstBackoff = MessagingLink::firstBackoff;
constexpr auto longestBackoff = MessagingLink::longestBackoff;
// Bounds sentIds_: the 257th message sent pushes out the oldest id.
constexpr std::size_t rememberedSentIds = 256;

}  // namespace

MessagingRooms::MessagingRooms(MessagingLink& link, const MessagingEvents& events) : link_(link), events_(events) {}

// A room being joined again still counts as in, so its messages are passed on and a quit is sent
// to it; a lost one does not.
bool MessagingRooms::isInRoom(const std::string& room) const {
    auto found = rooms_.find(room);
    return found != rooms_.end() && found->second.state != RoomState::lost;
}

std::string MessagingRooms::conversationId(const std::string& room) const {
    auto found = rooms_.find(room);
    return found != rooms_.end() ? found->second.conversation : room;
}

void MessagingRooms::rejoinAll() {
    // Rejoining changes a room's state but adds or removes no entry here, so the walk over the map
    // stays valid.
    for (auto& [room, entry] : rooms_) rejoin(room);
    // Matters when the owner is in no room: no join will be answered then, so the end of the pause
    // has to be reported from here.
    reportIfResumed();
}

void MessagingRooms::forgetOccupants() { occupants_.clear(); }

void MessagingRooms::forgetRooms() {
    rooms_.clear();
    // Without rooms there is nothing left to recover; a flag left set would make a later session
    // report a resumption that belongs to the forgotten one.
    recovering_ = false;
}

void MessagingRooms::rejoin(const std::string& room) {
    // The room must already be in rooms_, or at() throws. Leaving the lost state before the join
    // goes out keeps retryLostRooms from sending another one on its next turn.
    rooms_.at(room).state = RoomState::rejoining;
    link_.expect("join:" + room, [this, room](xmpp_stanza_t* stanza, std::optional<MessagingError> error) {
        auto found = rooms_.find(room);
        if (found == rooms_.end()) return;  // left meanwhile
        if (stanza && attribute(stanza, "type") != "error") {
            found->second.state = RoomState::joined;
            // A successful join ends the run of failures, so the next loss starts again from the
            // shortest pause.
            found->second.backoff = firstBackoff;
            found->second.heard = Clock::now();
            return reportIfResumed();
        }
        // The connection went with the join: the next connection joins again.
        if (!stanza && !link_.isConnected()) return;
        // A refusal and a missing answer on a live connection end alike: the room is lost and a
        // later attempt is scheduled.
        roomLost(room, stanza ? MessagingError{"the conversation refused the client: " + errorCondition(stanza)}
                              : error.value_or(MessagingError{"the conversation did not take the client back"}));
    });
    sendJoin(room);
}

void MessagingRooms::roomLost(const std::string& room, const MessagingError& why) {
    auto& entry = rooms_.at(room);
    entry.state = RoomState::lost;
    // The current pause is used first and doubled afterwards: after a good join the failures wait
    // 500, 1000, 2000, 4000, 8000 and 16000 ms, and then 30000 ms each time, because 32000 is cut
    // to the longest.
    entry.retryAt = Clock::now() + entry.backoff;
    entry.backoff = std::min(entry.backoff * 2, longestBackoff);
    recovering_ = true;
    if (events_.unavailable) events_.unavailable(entry.conversation, why);
}

void MessagingRooms::heardFrom(const std::string& room) {
    auto found = rooms_.find(room);
    // Other states are left alone: a stray stanza does not prove that a join still under way has
    // succeeded.
    if (found != rooms_.end() && found->second.state == RoomState::joined) found->second.heard = Clock::now();
}

void MessagingRooms::checkOccupancy(const std::string& room) {
    auto found = rooms_.find(room);
    // One ping per room at a time: the flag stays set until the handler below runs, with an answer
    // or without.
    if (found == rooms_.end() || found->second.state != RoomState::joined || found->second.checking) return;
    found->second.checking = true;
    auto* ctx = link_.context();
    const std::string id = link_.newId();
    auto* iq = xmpp_iq_new(ctx, "get", id.c_str());
    xmpp_stanza_set_to(iq, (link_.roomJid(room) + "/" + link_.node()).c_str());
    addChild(iq, element(ctx, "ping", pingNs));
    link_.expect(id, [this, room](xmpp_stanza_t* stanza, std::optional<MessagingError>) {
        auto found = rooms_.find(room);
        if (found == rooms_.end()) return;  // left meanwhile
        found->second.checking = false;
        // Set even when no answer came, so that the next ping waits a full interval instead of
        // going out on the next turn of the loop.
        found->second.heard = Clock::now();
        // Without an answer there is nothing to go by: a lost connection has its own course, and
        // a slow room is asked again after the next quiet spell.
        if (!stanza || found->second.state != RoomState::joined) return;
        if (attribute(stanza, "type") == "result") return;
        // The room passed the ping on to the client's seat and no one there answers pings: still in.
        const std::string condition = errorCondition(stanza);
        if (condition == "service-unavailable" || condition == "feature-not-implemented") return;
        // The client no longer hears who comes and goes there, so the list is dropped; the room's
        // presences fill it again on the next join.
        occupants_.erase(room);
        roomLost(room, MessagingError{"the conversation no longer counts the client in: " + condition});
    });
    link_.send(iq);
}

void MessagingRooms::checkQuietRooms() {
    const auto interval = link_.server().roomCheckInterval;
    // An interval of zero or less turns the checks off.
    if (!link_.isOnline() || !link_.isConnected() || interval <= std::chrono::milliseconds::zero()) return;
    const auto quietSince = Clock::now() - interval;
    // The names are gathered first, so the walk over rooms_ is finished before any ping is sent;
    // checkOccupancy looks each room up again and skips one that has gone.
    std::vector<std::string> quiet;
    for (const auto& [room, entry] : rooms_) {
        // With an interval of 60 seconds, a room last heard at second 100 is asked from second 160
        // on.
        if (entry.state == RoomState::joined && !entry.checking && entry.heard <= quietSince) quiet.push_back(room);
    }
    for (const auto& room : quiet) checkOccupancy(room);
}

void MessagingRooms::retryLostRooms() {
    if (!link_.isOnline() || !link_.isConnected()) return;
    const auto now = Clock::now();
    for (auto& [room, entry] : rooms_) {
        // A room whose pause is not over is passed over and looked at again on a later turn, so
        // the real wait can be a little longer than the back-off.
        if (entry.state == RoomState::lost && entry.retryAt <= now) rejoin(room);
    }
}

// Called after each event that may have brought back the last missing room; a single room still
// lost or rejoining holds the report back.
void MessagingRooms::reportIfResumed() {
    if (!recovering_ || !link_.isOnline()) return;
    for (const auto& [room, entry] : rooms_) {
        if (entry.state != RoomState::joined) return;
    }
    // Cleared before the owner is called, so one outage gives one report even if the callback
    // leads back here.
    recovering_ = false;
    if (events_.resumed) events_.resumed();
}

// --- Commands.

void MessagingRooms::lookUp(const std::string& room, MessagingFound found) {
    if (!link_.isOnline()) return found(false, MessagingError{"the client is not signed in"});
    if (!isValidName(room)) return found(false, MessagingError{"not a conversation id"});
    auto* ctx = link_.context();
    const std::string id = link_.newId();
    auto* iq = xmpp_iq_new(ctx, "get", id.c_str());
    xmpp_stanza_set_to(iq, link_.roomJid(room).c_str());
    addChild(iq, element(ctx, "query", discoInfoNs));
    // Three outcomes: true when the room exists, false without an error when the service says
    // there is no such room, and false with an error when the question stayed open. The handler
    // touches no room state, so looking up a room does not enter it.
    link_.expect(id, [found = std::move(found)](xmpp_stanza_t* stanza, std::optional<MessagingError> error) {
        if (!stanza) return found(false, error);
        if (attribute(stanza, "type") == "result") return found(true, std::nullopt);
        const std::string condition = errorCondition(stanza);
        if (condition == "item-not-found") return found(false, std::nullopt);
        found(false, MessagingError{"the lookup failed: " + condition});
    });
    link_.send(iq);
}

// The client's nickname in the room is its account name. The same address is used to leave and to
// ping, so the three must stay in step.
void MessagingRooms::sendJoin(const std::string& room) {
    auto* ctx = link_.context();
    auto* presence = xmpp_presence_new(ctx);
    xmpp_stanza_set_to(presence, (link_.roomJid(room) + "/" + link_.node()).c_str());
    auto* x = element(ctx, "x", mucNs);
    auto* history = element(ctx, "history", nullptr);
    // Asks the room to replay no earlier messages. handleMessage stamps arrivals with the current
    // time, so replayed ones would look new.
    xmpp_stanza_set_attribute(history, "maxstanzas", "0");
    addChild(x, history);
    addChild(presence, x);
    link_.send(presence);
}

// Files no handler itself: the room's confirmation comes back as an unavailable presence, and
// handlePresence settles it.
void MessagingRooms::sendLeave(const std::string& room) {
    auto* presence = xmpp_presence_new(link_.context());
    xmpp_stanza_set_type(presence, "unavailable");
    xmpp_stanza_set_to(presence, (link_.roomJid(room) + "/" + link_.node()).c_str());
    link_.send(presence);
}

void MessagingRooms::join(const std::string& room, MessagingDone done) {
    if (!link_.isOnline()) return done(false, MessagingError{"the client is not signed in"});
    if (!isValidName(room)) return done(false, MessagingError{"not a conversation id"});
    // The room answers under the name the service folded.
    const std::string name = foldedName(room);
    link_.expect("join:" + name, [this, name, room, done = std::move(done)](xmpp_stanza_t* stanza,
                                                                            std::optional<MessagingError> error) {
        if (!stanza) return done(false, error);
        if (attribute(stanza, "type") == "error") {
            return done(false, MessagingError{"the join was refused: " + errorCondition(stanza)});
        }
        // The entry is made only once the room has let the client in, so a refused first join
        // leaves nothing to retry. Joining a room already listed replaces its entry, along with
        // its back-off and the owner's spelling.
        rooms_[name] = Room{RoomState::joined, firstBackoff, {}, Clock::now(), false, room};
        done(true, std::nullopt);
        // The owner may have joined a lost room by hand, and that room may have been the last one
        // missing.
        reportIfResumed();
    });
    sendJoin(name);
}

void MessagingRooms::quit(const std::string& room, MessagingDone done) {
    if (!link_.isOnline()) return done(false, MessagingError{"the client is not signed in"});
    if (!isValidName(room)) return done(false, MessagingError{"not a conversation id"});
    const std::string name = foldedName(room);
    // Nothing to leave in a room the client is not in; a lost room is forgotten, so no retry follows.
    if (!isInRoom(name)) {
        // The room is dropped here because no presence will come to do it.
        rooms_.erase(name);
        return done(true, std::nullopt);
    }
    // The entry stays in rooms_ until the room confirms, when handlePresence removes it. The
    // awaited key also tells handlePresence that this departure was asked for and is not a loss.
    // Without an answer done gets false and the room is kept.
    link_.expect("quit:" + name, [done = std::move(done)](xmpp_stanza_t* stanza, std::optional<MessagingError> error) {
        done(stanza != nullptr, error);
    });
    sendLeave(name);
}

void MessagingRooms::send(const std::string& room, std::shared_ptr<const MessagingMessage> message,
                          MessagingDone done) {
    if (!link_.isOnline()) return done(false, MessagingError{"the client is not signed in"});
    if (!isValidName(room) || !message) return done(false, MessagingError{"nothing to send"});
    const std::string name = foldedName(room);
    auto entry = rooms_.find(name);
    // Only a lost room is refused here. A message for a room being rejoined, or one not listed, is
    // sent, and the service decides.
    if (entry != rooms_.end() && entry->second.state == RoomState::lost) {
        return done(false, MessagingError{"the conversation is not available; the client is joining it again"});
    }
    auto* ctx = link_.context();
    const std::string id = link_.newId();
    auto* stanza = xmpp_message_new(ctx, "groupchat", link_.roomJid(name).c_str(), id.c_str());
    auto* body = element(ctx, "body", nullptr);
    // A message without text still gets an empty body element.
    addText(ctx, body, message->text.value_or(""));
    addChild(stanza, body);
    if (message->typed) {
        auto* typed = element(ctx, "typed", typedNs);
        xmpp_stanza_set_attribute(typed, "type", std::to_string(message->mediaType).c_str());
        if (message->attributes && message->attributes->is_object()) {
            // Inside this loop name is the attribute's name and hides the room's; the handler
            // filed below captures the room's.
            for (const auto& [name, value] : message->attributes->items()) {
                // The element carries plain text, so numbers, nested objects and other values that
                // are not strings are left out.
                if (!value.is_string()) continue;
                auto* entry = element(ctx, "attribute", nullptr);
                xmpp_stanza_set_attribute(entry, "name", name.c_str());
                addText(ctx, entry, value.get<std::string>());
                addChild(typed, entry);
            }
        }
        addChild(stanza, typed);
    }
    // The room passes the message back to its sender once it has gone out to
    // the others: that copy is the acknowledgement, and no one else's message.
    link_.expect("send:" + id,
                 [this, name, done = std::move(done)](xmpp_stanza_t* answer, std::optional<MessagingError> error) {
                     if (!answer) return done(false, error);
                     if (attribute(answer, "type") == "error") {
                         const std::string condition = errorCondition(answer);
                         done(false, MessagingError{"the message was refused: " + condition});
                         // A room that no longer knows the client refuses its messages so; a room that went
                         // away with its node, and came back empty on another, says nothing else.
                         if (condition == "not-acceptable" || condition == "item-not-found") checkOccupancy(name);
                         return;
                     }
                     done(true, std::nullopt);
                 });
    // Kept apart from the handler, which is gone once it has been answered or has timed out. The
    // id still marks a late copy as the client's own message.
    sentIds_.push_back(id);
    if (sentIds_.size() > rememberedSentIds) sentIds_.pop_front();
    link_.send(stanza);
}

// --- Stanzas from the service.

void MessagingRooms::handleMessage(xmpp_stanza_t* stanza, const std::string& from) {
    const std::string type = attribute(stanza, "type");
    const std::string id = attribute(stanza, "id");
    // Matched by id alone and ahead of the checks below: an error sent from the bare room address
    // has no nickname and would be dropped by them.
    if (type == "error") {
        link_.answer("send:" + id, stanza);
        return;
    }
    if (type != "groupchat") return;
    auto* ctx = link_.context();
    if (jidPart(ctx, from, xmpp_jid_domain) != link_.server().conferenceDomain) return;
    const std::string room = foldedName(jidPart(ctx, from, xmpp_jid_node));
    const std::string nick = jidPart(ctx, from, xmpp_jid_resource);
    if (!isInRoom(room) || nick.empty()) return;  // the room's own notices, or a room we are not in
    heardFrom(room);
    if (!id.empty() && link_.answer("send:" + id, stanza)) return;
    // No handler waited for this copy, but the id is one of ours: passing it on would show the
    // owner its own message as someone else's.
    if (!id.empty() && std::find(sentIds_.begin(), sentIds_.end(), id) != sentIds_.end()) return;
    // Room traffic without content, such as a change of subject, ends here, though it has already
    // counted as a sign of life.
    if (!xmpp_stanza_get_child_by_name(stanza, "body") && !xmpp_stanza_get_child_by_ns(stanza, typedNs)) return;
    // Stays empty unless the room's presences tied this nickname to a matching account; the
    // nickname alone is not taken as the sender.
    std::string sender;
    auto roomOccupants = occupants_.find(room);
    if (roomOccupants != occupants_.end()) {
        auto occupant = roomOccupants->second.find(nick);
        if (occupant != roomOccupants->second.end()) sender = occupant->second.memberId;
    }
    auto message = MessagingStanza::decode(stanza, conversationId(room), sender);
    // From the process's one wall clock, so that a test that sets it moves message times too.
    message->sendTimestamp = foundation::Dates::nowMilliseconds();
    if (events_.message) events_.message(std::move(message));
}

// Joins, departures and removals all arrive here as presences from room/nickname. An error answers
// a join, an empty type means someone is present, and "unavailable" means someone has gone.
void MessagingRooms::handlePresence(xmpp_stanza_t* stanza) {
    auto* ctx = link_.context();
    const auto& server = link_.server();
    const std::string from = attribute(stanza, "from");
    if (jidPart(ctx, from, xmpp_jid_domain) != server.conferenceDomain) return;
    const std::string room = foldedName(jidPart(ctx, from, xmpp_jid_node));
    const std::string nick = jidPart(ctx, from, xmpp_jid_resource);
    if (room.empty() || nick.empty()) return;
    const std::string type = attribute(stanza, "type");
    if (type == "error") {
        // Errors about other nicknames say nothing about the client's own join and are dropped.
        if (nick == link_.node()) link_.answer("join:" + room, stanza);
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
    // The room marks the client's own presence with this code; the nickname is not compared.
    const bool self = codes.count("110") > 0;
    if (type.empty()) {
        const std::string account = attribute(item, "jid");
        Occupant occupant;
        // The account's name comes folded, the nickname as its owner spelt it: the member id.
        if (foldedName(jidPart(ctx, account, xmpp_jid_node)) == foldedName(nick) &&
            jidPart(ctx, account, xmpp_jid_domain) == server.domain) {
            occupant.memberId = nick;
        }
        // Each presence replaces what was known of the seat. Nickname "guest7" held by account
        // "guest9" gets an empty member id, so its messages arrive without a vouched sender.
        occupants_[room][nick] = occupant;
        // The client's own presence is what completes a join; join and rejoin wait under the same
        // key. The seat is recorded first, so the handler finds it in place.
        if (!self || link_.answer("join:" + room, stanza)) return;
        // The room let the client in after its join had given up waiting: the owner was told that the
        // join failed, and the client would sit in the room unseen, dropping what the room passes on.
        if (rooms_.count(room) == 0 && link_.isOnline()) sendLeave(room);
        return;
    }
    if (type != "unavailable") return;
    std::string memberId;
    auto roomOccupants = occupants_.find(room);
    if (roomOccupants != occupants_.end()) {
        auto occupant = roomOccupants->second.find(nick);
        if (occupant != roomOccupants->second.end()) {
            // Read before the seat is erased, because the report of a removal below needs it.
            memberId = occupant->second.memberId;
            roomOccupants->second.erase(occupant);
        }
    }
    // One of these codes is enough to count as a removal, which is reported and not retried; a
    // departure without them was either asked for or is a loss.
    const bool removed = codes.count("307") || codes.count("301") || codes.count("321") || codes.count("322");
    // The actor's nickname is preferred, then the name in its account address; it stays empty when
    // the room names no one.
    std::string by;
    if (auto* actor = item ? xmpp_stanza_get_child_by_name(item, "actor") : nullptr) {
        by = attribute(actor, "nick");
        if (by.empty()) by = jidPart(ctx, attribute(actor, "jid"), xmpp_jid_node);
    }
    if (self) {
        occupants_.erase(room);
        // Must be read before the quit handler is answered further down, since that uses up the
        // key.
        const bool leaving = link_.awaits("quit:" + room);
        auto entry = rooms_.find(room);
        // Neither left nor removed (the room's node shuts down, or the room ended): the client
        // is still meant to be in the room and joins it again.
        if (!leaving && !removed && entry != rooms_.end()) {
            // A room already lost has its retry set, and one being rejoined has a join pending;
            // calling roomLost for them would report twice and double the pause again.
            if (entry->second.state == RoomState::joined) {
                std::string status;
                // Lists the codes other than the self mark: 110 and 332 give "(status 332)", and
                // 110 alone adds nothing.
                for (const auto& code : codes) status += code == "110" ? "" : " " + code;
                roomLost(room, MessagingError{"the conversation let the client go" +
                                              (status.empty() ? std::string() : " (status" + status + ")")});
            }
            return;
        }
        // Taken before the entry is erased; afterwards conversationId would return the service's
        // spelling instead of the owner's.
        const std::string conversation = conversationId(room);
        rooms_.erase(room);
        // The entry is already gone, so a quit handler that joins the room again starts afresh.
        // When no quit was awaited this does nothing.
        link_.answer("quit:" + room, stanza);
        if (removed && events_.kicked) events_.kicked(conversation, by);
        return;
    }
    // Someone else's ordinary departure is not reported, nor is the removal of an occupant whose
    // account was not matched.
    if (removed && !memberId.empty() && events_.membersRemoved) {
        events_.membersRemoved(conversationId(room), {memberId}, by);
    }
}

}  // namespace cloud
