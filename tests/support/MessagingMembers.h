/*
 * Signs members in to a chat server fixture and turns the messaging client's callbacks into calls
 * that return when the answer is in. A test calls signInMember() first, then enterRoom(), which
 * fills in the conversation that sendInRoom() uses. Each helper starts an operation, lets its
 * callback fill local variables and waits for them with waitFor(). Meanwhile the member's
 * RecordingDelegate collects events and messages, which the failure texts of enterRoom() print.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/MessagingClient.h"
#include "cloud/MessagingClientDelegate.h"
#include "cloud/MessagingConversation.h"
#include "cloud/MessagingMessage.h"
#include "support/ChatServer.h"
#include "support/IoWait.h"

namespace testsupport {

// Members signed in to a chat server fixture, for the messaging tests (test programs only: it uses the
// test framework's checks).

// Everything a client reports, in order.
class RecordingDelegate : public cloud::MessagingClientDelegate {
public:
    void clientPaused(cloud::MessagingClient&) override { events.push_back("paused"); }
    void clientResuming(cloud::MessagingClient&) override { events.push_back("resuming"); }
    void clientResumed(cloud::MessagingClient&) override { events.push_back("resumed"); }
    void didReceiveTypedMessage(cloud::MessagingConversation&, const cloud::MessagingMessage& message) override {
        typed.push_back(message);
    }
    void didReceiveUntypedMessage(cloud::MessagingConversation&, const cloud::MessagingMessage& message) override {
        untyped.push_back(message);
    }
    void kickedFromConversation(cloud::MessagingConversation& conversation, const std::string&) override {
        events.push_back("kicked:" + conversation.conversationId());
    }
    void membersRemoved(cloud::MessagingConversation& conversation, const std::vector<std::string>& ids,
                        const std::string&) override {
        // One event is recorded per member, so a removal of "7" and "8" from room "r" gives
        // "removed:r:7" and "removed:r:8", and count() can look for either.
        for (const auto& id : ids) events.push_back("removed:" + conversation.conversationId() + ":" + id);
    }
    void clientOffline(cloud::MessagingClient&, const std::optional<cloud::MessagingError>&) override {
        events.push_back("offline");
    }
    void conversationUnavailable(cloud::MessagingConversation& conversation, const cloud::MessagingError&) override {
        events.push_back("unavailable:" + conversation.conversationId());
    }

    // The match is on the whole string: "kicked:r" does not count "kicked:r2".
    std::size_t count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
    bool saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }

    std::vector<std::string> events;
    std::vector<cloud::MessagingMessage> typed;
    std::vector<cloud::MessagingMessage> untyped;
};

// One signed-in member with a delegate.
struct MessagingMember {
    std::string id;
    std::shared_ptr<cloud::MessagingClient> client;
    // The member holds the delegate itself, so a test can read the events through it, also when
    // the member is copied: copies share one delegate.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<cloud::MessagingConversation> conversation;
};

// Whether the client signed in; why not, if it did not, goes to `why`.
inline bool openClient(const std::shared_ptr<cloud::MessagingClient>& client, std::string* why = nullptr) {
    // Empty means that no answer has come yet, which is different from a refused sign-in. The wait
    // ends on either answer.
    std::optional<bool> opened;
    client->openWithForce([&](bool succeeded, std::optional<cloud::MessagingError> error) {
        opened = succeeded;
        if (error && why) *why = error->description;
    });
    // A time-out is recorded as a test failure but does not leave the function, so value_or()
    // turns the missing answer into false.
    EXPECT_TRUE(waitFor([&] { return opened.has_value(); }));
    return opened.value_or(false);
}

// Makes the member's account with the derived password and signs in with the client's current settings.
inline MessagingMember signInMember(ChatServer& server, const std::string& id) {
    MessagingMember member;
    member.id = id;
    // The account has to exist before the client signs in, and its password must be the one the
    // client derives from the same id.
    server.createAccount(member.id, cloud::MessagingClient::accountPassword(member.id));
    member.client = cloud::MessagingClient::create(member.id, "Mobile");
    // The delegate is set before the client opens, so that events reported during the sign-in are
    // recorded too.
    member.client->setDelegate(member.delegate);
    std::string why;
    EXPECT_TRUE(openClient(member.client, &why)) << id << ": " << why;
    return member;
}

// Returns nothing because the ASSERT macros leave a function with a plain return. They end only
// this function, so a caller that needs the room checks for a fatal failure or looks at
// conversation.
inline void enterRoom(MessagingMember& member, const std::string& room) {
    bool looked = false;
    member.client->conversationWithId(room, [&](auto conversation, auto error) {
        // The streamed text is evaluated only when the expectation fails, that is when error holds
        // a value, so reading its description is valid there.
        EXPECT_FALSE(error) << member.id << ": " << error->description << ", after "
                            << testing::PrintToString(member.delegate->events);
        member.conversation = conversation;
        // Set last, so that the wait does not end before the conversation is stored.
        looked = true;
    });
    ASSERT_TRUE(waitFor([&] { return looked; }));
    // The lookup can answer without a conversation, and join() below would then go through a null
    // pointer.
    ASSERT_TRUE(member.conversation);
    std::optional<bool> joined;
    std::string why;
    member.conversation->join([&](bool succeeded, auto error) {
        joined = succeeded;
        if (error) why = error->description;
    });
    ASSERT_TRUE(waitFor([&] { return joined.has_value(); }));
    ASSERT_TRUE(*joined) << member.id << ": " << why << ", after " << testing::PrintToString(member.delegate->events);
}

// The member must have entered a room before. The result is false both when the send is refused
// and when no answer comes in time, but only the time-out is also recorded as a test failure.
inline bool sendInRoom(MessagingMember& member, std::shared_ptr<cloud::MessagingMessage> message) {
    std::optional<bool> sent;
    member.conversation->sendMessage(message, [&](bool succeeded, auto) { sent = succeeded; });
    EXPECT_TRUE(waitFor([&] { return sent.has_value(); }));
    return sent.value_or(false);
}

}  // namespace testsupport
