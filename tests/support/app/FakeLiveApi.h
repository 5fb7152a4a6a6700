#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/LoopbackPlatform.h"

namespace testsupport {

class ChatServer;

// The platform's live endpoints taught to a fake platform, over a small model
// of members, streams (rooms) and their chat rooms. With a chat server fixture,
// creating a chat room makes the room on the server and gives the owner and
// every known member an account under the password the messaging client
// derives, as the platform provisions them. Mistakes a client can make
// (missing parameters, unknown streams) get 400 with a "msg", as the platform
// answers them. Also the community profiles the live screens read: "me" by the
// "access_token" cookie, and each known member's public profile.
class FakeLiveApi {
public:
    struct Member {
        std::string id;
        std::string nick;
        std::string mobile;
        std::string avatarMid;
        std::string avatarTiny;
    };
    struct Room {
        std::string siteId;
        std::string streamName;
        std::string ownerId;
        std::string roomId;  // the chat room; empty until made
        std::string pushUrl;
        std::string pullUrl;
        std::int64_t status = 1;
        std::string videoUrl;
        std::int64_t createdAt = 0;
        std::int64_t duration = 0;
        std::string sceneName;
        std::string introduce;
        std::set<std::string> members;  // now in the chat room
        std::int64_t memberCount = 0;   // everyone who ever joined
        std::int64_t messageCount = 0;
    };

    explicit FakeLiveApi(LoopbackPlatform& platform, ChatServer* chat = nullptr);

    // Any thread.
    void addMember(const Member& member, const std::string& token = "");
    void allowPhone(const std::string& phone);
    // Listed newest first, as the platform lists them.
    void addRoom(const Room& room);
    std::vector<Room> rooms() const;
    // Where created streams are pushed to and played from ("rtmp://host:port/app").
    void setStreamBase(const std::string& base);
    void setAppSign(const std::string& sign);
    // Where a room's comment count ("messageCount") comes from once it has a chat room: the
    // chat server's count of the comments it passed on there, as the platform hears them from
    // its messaging service. Without it, or before the room has a chat room, the room's own figure.
    void countCommentsWith(std::function<std::int64_t(const std::string& roomId)> count);
    // For a chat server that ends before the platform stops serving: from now on rooms get
    // no chat room on it and their comments are not counted.
    void forgetChat();

    // The stream name the n-th created stream (from 1) gets.
    static std::string streamName(std::size_t n);

private:
    struct State;
    std::shared_ptr<State> state_;
    LoopbackPlatform* platform_ = nullptr;
};

}  // namespace testsupport
