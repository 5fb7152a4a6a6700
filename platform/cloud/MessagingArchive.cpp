/*
 * Fetches a room's stored messages by paging backwards through the service's archive. A query is
 * kept in a map under its own id while its pages are on the way: the archived messages arrive as
 * separate stanzas through handleMessage and gather in the query's current page, and the reply to
 * the request then closes that page. The reply handler puts the page in front of what is already
 * held and either asks for the page before it or hands the result to the callback and forgets the
 * query.
 */
#include "cloud/MessagingArchive.h"

#include <strophe.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cloud/MessagingLink.h"
#include "cloud/MessagingStanza.h"
#include "cloud/MessagingXml.h"

namespace cloud {

using namespace xml;

namespace {

// Full pages reach the largest limit, 1000, after 20 requests, so this cap matters only when pages
// come back short; it bounds the requests of one query.
constexpr int maxArchivePages = 50;
constexpr int archivePageSize = 50;

// "2026-12-13T22:15:20Z" or with fractions; 0 when it does not parse.
std::int64_t parseStamp(const std::string& stamp) {
    // Returns milliseconds since 1970, read as UTC. The scan stops after the seconds, so a
    // fraction is dropped: "1970-01-01T00:01:00.5Z" gives 60000.
    std::tm tm{};
    int year, month, day, hour, minute, second;
    if (std::sscanf(stamp.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) != 6) {
        return 0;
    }
    // The tm structure counts years from 1900 and months from zero, so 2026-12 becomes 126 and 11.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&tm)) * 1000;
}

}  // namespace

MessagingArchive::MessagingArchive(MessagingLink& link) : link_(link) {}

// A refused query answers through the callback before this call returns; an accepted one answers
// later, from the reply handler.
void MessagingArchive::query(const std::string& room, int limit, MessagingMessages messages) {
    if (!link_.isOnline()) return messages({}, MessagingError{"the client is not signed in"});
    if (!isValidName(room)) return messages({}, MessagingError{"not a conversation id"});
    if (limit < 1 || limit > 1000) return messages({}, MessagingError{"the limit must lie between 1 and 1000"});
    const std::string queryId = link_.newId();
    Query query;
    query.room = room;
    query.limit = limit;
    query.callback = std::move(messages);
    // The entry must exist before the first request, since requestPage looks it up with at(),
    // which throws for an unknown id.
    queries_[queryId] = std::move(query);
    requestPage(queryId, "");
}

void MessagingArchive::requestPage(const std::string& queryId, const std::string& before) {
    auto& query = queries_.at(queryId);
    // The page before has been merged into the collected messages by now; leaving it here would
    // add its messages a second time.
    query.page.clear();
    ++query.pages;
    // Asks for no more than is still missing: a limit of 120 goes out as 50, 50 and 20 when the
    // pages come full.
    const int wanted = std::min(archivePageSize, query.limit - static_cast<int>(query.collected.size()));
    auto* ctx = link_.context();
    // Each request has a fresh id that its reply is matched by, while queryid stays the same over
    // all pages and ties the archived messages to their query.
    const std::string id = link_.newId();
    auto* iq = xmpp_iq_new(ctx, "set", id.c_str());
    xmpp_stanza_set_to(iq, link_.roomJid(query.room).c_str());
    auto* q = element(ctx, "query", mamNs);
    xmpp_stanza_set_attribute(q, "queryid", queryId.c_str());
    auto* set = element(ctx, "set", rsmNs);
    auto* max = element(ctx, "max", nullptr);
    addText(ctx, max, std::to_string(wanted));
    addChild(set, max);
    // An empty <before/> asks for the newest page; a filled one for the page before that item.
    auto* beforeElement = element(ctx, "before", nullptr);
    if (!before.empty()) addText(ctx, beforeElement, before);
    addChild(set, beforeElement);
    addChild(q, set);
    addChild(iq, q);
    link_.expect(id, [this, queryId](xmpp_stanza_t* stanza, std::optional<MessagingError> error) {
        auto found = queries_.find(queryId);
        if (found == queries_.end()) return;
        auto& query = found->second;
        // Moves the callback and the messages out before erasing, because the erase destroys the
        // query they live in. After it the query reference is dead, so each use returns at once. A
        // failure delivers no messages, even if earlier pages had arrived.
        auto finish = [&](std::optional<MessagingError> failure) {
            auto callback = std::move(query.callback);
            auto collected = std::move(query.collected);
            queries_.erase(found);
            if (failure) return callback({}, failure);
            callback(std::move(collected), std::nullopt);
        };
        if (!stanza) return finish(error);
        if (attribute(stanza, "type") != "result") {
            return finish(MessagingError{"the history query failed: " + errorCondition(stanza)});
        }
        // Each page comes oldest first and goes in front of the newer ones already held.
        query.collected.insert(query.collected.begin(), query.page.begin(), query.page.end());
        // The closing element names the first item of the page, its oldest, which is the point to
        // continue before.
        auto* fin = xmpp_stanza_get_child_by_name_and_ns(stanza, "fin", mamNs);
        auto* set = fin ? xmpp_stanza_get_child_by_name_and_ns(fin, "set", rsmNs) : nullptr;
        auto* first = set ? xmpp_stanza_get_child_by_name(set, "first") : nullptr;
        const std::string firstId = first ? MessagingStanza::plainText(first).value_or("") : "";
        // A reply without the closing element counts as the end of the archive, as nothing in it
        // says where to go on.
        const bool complete = !fin || attribute(fin, "complete") == "true";
        if (static_cast<int>(query.collected.size()) >= query.limit || complete || query.page.empty() ||
            firstId.empty() || query.pages >= maxArchivePages) {
            if (static_cast<int>(query.collected.size()) > query.limit) {
                // A service may send more than was asked for. The surplus is cut from the front,
                // where the oldest are: with a limit of 60 and 100 held, the first 40 go.
                query.collected.erase(query.collected.begin(), query.collected.end() - query.limit);
            }
            return finish(std::nullopt);
        }
        requestPage(queryId, firstId);
    });
    link_.send(iq);
}

// True means only that the stanza carried an archive result; handleResult may still have dropped
// it.
bool MessagingArchive::handleMessage(xmpp_stanza_t* stanza, const std::string& from) {
    auto* result = xmpp_stanza_get_child_by_name_and_ns(stanza, "result", mamNs);
    if (!result) return false;
    handleResult(result, from);
    return true;
}

void MessagingArchive::handleResult(xmpp_stanza_t* result, const std::string& from) {
    auto* ctx = link_.context();
    auto query = queries_.find(attribute(result, "queryid"));
    // Results for an id that is unknown, or whose query has already finished, are ignored.
    if (query == queries_.end()) return;
    // Only the room itself hands its archive over, under its name as the service folded it.
    if (!jidPart(ctx, from, xmpp_jid_resource).empty() ||
        jidPart(ctx, from, xmpp_jid_domain) != link_.server().conferenceDomain ||
        foldedName(jidPart(ctx, from, xmpp_jid_node)) != foldedName(query->second.room)) {
        return;
    }
    auto* forwarded = xmpp_stanza_get_child_by_name_and_ns(result, "forwarded", forwardNs);
    auto* original = forwarded ? xmpp_stanza_get_child_by_name(forwarded, "message") : nullptr;
    if (!original) return;
    const std::string originalFrom = attribute(original, "from");
    const std::string nick = jidPart(ctx, originalFrom, xmpp_jid_resource);
    // Without a nickname the message came from the room itself and not from an occupant, so it is
    // left out of the history.
    if (nick.empty()) return;
    // The room appends the sender's real account last; a sender's own claim would come before it.
    std::string account;
    for (auto* child = xmpp_stanza_get_children(original); child; child = xmpp_stanza_get_next(child)) {
        // Text nodes have no name, so the tag test must come before the strcmp.
        if (!xmpp_stanza_is_tag(child) || std::strcmp(xmpp_stanza_get_name(child), "x") != 0) continue;
        const char* ns = xmpp_stanza_get_ns(child);
        if (!ns || std::strcmp(ns, mucUserNs) != 0) continue;
        // The loop runs on after a match, so a later element overwrites an earlier one and the
        // last decides.
        account = attribute(xmpp_stanza_get_child_by_name(child, "item"), "jid");
    }
    // Stays empty unless the account's name and domain both bear the nickname out; the message is
    // then still kept, with an empty sender.
    std::string sender;
    // The account's name comes folded, the nickname as its owner spelt it: the member id.
    if (foldedName(jidPart(ctx, account, xmpp_jid_node)) == foldedName(nick) &&
        jidPart(ctx, account, xmpp_jid_domain) == link_.server().domain) {
        sender = nick;
    }
    auto message = MessagingStanza::decode(original, query->second.room, sender);
    auto* delay = xmpp_stanza_get_child_by_name_and_ns(forwarded, "delay", delayNs);
    // The time is the one at which the service stamped the message, or 0 when there is no stamp or
    // it does not parse.
    message->sendTimestamp = delay ? parseStamp(attribute(delay, "stamp")) : 0;
    // A message without an id of its own takes the archive's id for it.
    if (message->messageId.empty()) message->messageId = attribute(result, "id");
    // Appended in order of arrival to the current page and not to the collected messages, since
    // the whole page has to go in front of those once its reply is in.
    query->second.page.push_back(std::move(message));
}

}  // namespace cloud
