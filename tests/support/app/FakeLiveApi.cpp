/*
 * Plays the live-room service: listing, creating and deleting streams, their chat rooms and
 * members, and the profile of whoever is signed in. Each endpoint is registered through one
 * wrapper that checks the required parameters, takes the lock and runs a handler on the shared
 * State. Tests change the same State through the public methods, under the same lock. A stream has
 * to exist before a chat room can be made for it, and the chat endpoints then find it by that
 * room's id. With a chat server attached, rooms and accounts are created there too.
 */
#include "support/app/FakeLiveApi.h"

#include <algorithm>

#include "QVSite/App/Hosts.h"
#include "cloud/MessagingClient.h"
#include "dispatch/WallClock.h"
#include "support/ChatServer.h"
#include "support/app/FakePlatform.h"

namespace testsupport {

// Shared by the route handlers and the public methods. The helpers below take no lock themselves:
// their callers already hold the mutex, which is not recursive.
struct FakeLiveApi::State {
    mutable std::mutex mutex;
    ChatServer* chat = nullptr;
    std::function<std::int64_t(const std::string& roomId)> countComments;
    std::map<std::string, Member> members;
    std::map<std::string, std::string> tokens;  // token -> member id
    std::set<std::string> phones;
    std::vector<Room> rooms;  // newest first
    // Member ids that already have a chat account, so that none is created twice.
    std::set<std::string> accounts;
    std::string streamBase = "rtmp://live.example/live";
    std::string appSign = "sign";
    std::size_t streamsCreated = 0;
    std::size_t chatRoomsCreated = 0;

    // The pointer leads into the rooms vector, so it is good only under the lock and until a room
    // is inserted or erased. Null when nothing matches.
    Room* find(const std::string& siteId, const std::string& streamName) {
        for (auto& room : rooms) {
            if (room.siteId == siteId && room.streamName == streamName) return &room;
        }
        return nullptr;
    }
    // A stream without a chat room has an empty roomId, so an empty id must never match; otherwise
    // a request with a blank roomId would pick such a stream.
    Room* findChat(const std::string& siteId, const std::string& roomId) {
        for (auto& room : rooms) {
            if (room.siteId == siteId && !roomId.empty() && room.roomId == roomId) return &room;
        }
        return nullptr;
    }
    // Under the lock; Prosody's control calls are slow but short.
    void provisionAccount(const std::string& memberId) {
        // Does nothing without a chat server, for an empty id or for a member who already has an
        // account, so callers may repeat it freely.
        if (!chat || memberId.empty() || accounts.count(memberId)) return;
        // The password is derived from the member id by the messaging client's own function, so it
        // need not be stored here.
        chat->createAccount(memberId, cloud::MessagingClient::accountPassword(memberId));
        accounts.insert(memberId);
    }
};

namespace {

// GET parameters come from the query, those of other methods from the form. A missing one reads as
// empty; has() tells the two apart.
std::string value(const CapturedRequest& request, const std::string& name) {
    auto& items = request.method == "GET" ? request.queryItems : request.form;
    auto found = items.find(name);
    return found == items.end() ? std::string() : found->second;
}

// A parameter sent with an empty value counts as present, so handlers that need a real value test
// for empty themselves.
bool has(const CapturedRequest& request, const std::string& name) {
    auto& items = request.method == "GET" ? request.queryItems : request.form;
    return items.count(name) > 0;
}

// The HTTP status is repeated as the body's code. Handlers return this call's void result to stop
// early.
void fail(FakeReply& reply, int status, const std::string& message) {
    reply.status = status;
    reply.body = nlohmann::json{{"code", status}, {"msg", message}}.dump();
}

void answer(FakeReply& reply, const nlohmann::json& body) { reply.body = body.dump(); }

// At most nine digits, so the conversions that follow cannot overflow or throw: "999999999"
// passes, while "", "-1" and "1000000000" are refused.
bool isNumber(const std::string& text) {
    return !text.empty() && text.size() < 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The room as the list shows it. The push address, scene name and introduction are left out.
nlohmann::json record(const FakeLiveApi::Room& room) {
    return {{"roomId", room.roomId},       {"ownerId", room.ownerId},       {"siteId", room.siteId},
            {"RTMPPullUrl", room.pullUrl}, {"streamName", room.streamName}, {"status", room.status},
            {"videoUrl", room.videoUrl},   {"createdAt", room.createdAt},   {"duration", room.duration}};
}

// The mobile number is added only for the signed-in member's own profile, not for the public one.
nlohmann::json profile(const FakeLiveApi::Member& member, bool own) {
    nlohmann::json body = {
        {"id", member.id}, {"nick", member.nick}, {"avatar", {{"mid", member.avatarMid}, {"tiny", member.avatarTiny}}}};
    if (own) body["mobile"] = member.mobile;
    return body;
}

}  // namespace

std::string FakeLiveApi::streamName(std::size_t n) { return "qv_stream_" + std::to_string(n); }

FakeLiveApi::FakeLiveApi(LoopbackPlatform& platform, ChatServer* chat) : state_(std::make_shared<State>()) {
    state_->chat = chat;
    const std::string api = QVSite::Hosts::apiHost;
    using Handler = std::function<void(State&, const CapturedRequest&, FakeReply&)>;
    // Wraps a handler with the checks common to all endpoints. The routes keep the State by shared
    // pointer, while the platform reference is used only during construction.
    auto serve = [&platform, state = state_](const std::string& host, const std::string& method,
                                             const std::string& path, std::vector<std::string> required,
                                             Handler handler) {
        platform.route(host, method, path,
                       [state, required, handler](const CapturedRequest& request, FakeReply& reply) {
                           // Needs only the request, so it runs before the lock. The first missing
                           // name in the listed order is the one reported, with status 400.
                           for (const auto& name : required) {
                               if (!has(request, name)) return fail(reply, 400, "缺少参数 " + name);
                           }
                           std::lock_guard lock(state->mutex);
                           // Runs with the lock held, so a handler must not call this class's
                           // locking methods.
                           handler(*state, request, reply);
                       });
    };

    serve(api, "GET", "/live/store/stream/list/all", {"siteId", "offset", "limit"},
          [](State& s, const CapturedRequest& request, FakeReply& reply) {
              auto offset = value(request, "offset"), limit = value(request, "limit");
              if (!isNumber(offset) || !isNumber(limit)) return fail(reply, 400, "参数错误");
              auto list = nlohmann::json::array();
              // Both count only the site's own rooms, since others are passed over first. With
              // rooms A, B, C, D, newest first, offset 1 and limit 2 give B and C; limit 0 gives
              // an empty array.
              std::size_t skip = std::stoul(offset), take = std::stoul(limit);
              for (const auto& room : s.rooms) {
                  if (room.siteId != value(request, "siteId")) continue;
                  if (skip > 0) {
                      --skip;
                      continue;
                  }
                  if (list.size() == take) break;
                  list.push_back(record(room));
              }
              answer(reply, list);
          });
    for (const char* method : {"GET", "POST"}) {
        bool get = std::string(method) == "GET";
        std::vector<std::string> required = {"siteId", "streamName"};
        // Writing needs both texts. Either may be empty, which clears it.
        if (!get) required.insert(required.end(), {"sceneName", "introduce"});
        serve(api, method, "/live/store/stream/scene/config", required,
              [get](State& s, const CapturedRequest& request, FakeReply& reply) {
                  auto* room = s.find(value(request, "siteId"), value(request, "streamName"));
                  if (!room) return fail(reply, 400, "直播不存在");
                  if (!get) {
                      room->sceneName = value(request, "sceneName");
                      room->introduce = value(request, "introduce");
                  }
                  // Both methods answer with the stored texts, so a POST returns what it has just
                  // written.
                  answer(reply, {{"sceneName", room->sceneName}, {"introduce", room->introduce}});
              });
    }
    serve(api, "GET", "/live/store/zhibo/validPhone", {"siteId", "phone"},
          [](State& s, const CapturedRequest& request, FakeReply& reply) {
              // An unknown phone is a normal answer with valid false, not an error.
              answer(reply, {{"valid", s.phones.count(value(request, "phone")) > 0}});
          });
    serve(
        api, "POST", "/live/store/stream/create", {"siteId"},
        [](State& s, const CapturedRequest& request, FakeReply& reply) {
            // The wrapper lets an empty siteId through, so it is refused here.
            if (value(request, "siteId").empty()) return fail(reply, 400, "站点不存在");
            Room room;
            room.siteId = value(request, "siteId");
            // The counter only grows, so deleting a stream does not free its name for a later one.
            // The first is "qv_stream_1".
            room.streamName = streamName(++s.streamsCreated);
            room.pushUrl = s.streamBase + "/" + room.streamName + "?sign=secret" + std::to_string(s.streamsCreated);
            room.pullUrl = s.streamBase + "/" + room.streamName;
            room.status = 1;
            // The broadcast starts now, as the platform stamps it.
            room.createdAt = static_cast<std::int64_t>(dispatch::WallClock::now());
            // Inserting at the front keeps the newest first, which the list endpoint relies on for
            // its order. The room has no roomId until the chat room is created.
            s.rooms.insert(s.rooms.begin(), room);
            answer(reply, {{"pushUrl", room.pushUrl}, {"RTMPPullUrl", room.pullUrl}, {"streamName", room.streamName}});
        });
    serve(api, "POST", "/live/store/chat/room/create", {"ownerId", "siteId", "streamName"},
          [](State& s, const CapturedRequest& request, FakeReply& reply) {
              auto* room = s.find(value(request, "siteId"), value(request, "streamName"));
              if (!room) return fail(reply, 400, "直播不存在");
              if (value(request, "ownerId").empty()) return fail(reply, 400, "用户不存在");
              room->ownerId = value(request, "ownerId");
              // Calling this again for the same stream gives it a new id, and the old one is no
              // longer found.
              room->roomId = "qv_room_" + std::to_string(++s.chatRoomsCreated);
              // The host is the chat room's first member, whom the counts the app shows leave out.
              if (room->members.insert(room->ownerId).second) ++room->memberCount;
              // The owner and all members known so far get accounts, so any of them can sign in to
              // the chat. Members added later are picked up when the next chat room is created.
              if (s.chat) {
                  s.chat->createRoom(room->roomId);
                  s.provisionAccount(room->ownerId);
                  for (const auto& [id, member] : s.members) s.provisionAccount(id);
              }
              answer(reply, {{"roomId", room->roomId}});
          });
    serve(api, "POST", "/live/store/stream/delete", {"siteId", "streamName"},
          [](State& s, const CapturedRequest& request, FakeReply& reply) {
              auto* room = s.find(value(request, "siteId"), value(request, "streamName"));
              if (!room) return fail(reply, 400, "直播不存在");
              // Matches by address, so just the room that was found goes, even if another has the
              // same site and stream name. The chat server is not told.
              std::erase_if(s.rooms, [room](const Room& r) { return &r == room; });
              answer(reply, {{"code", 0}});
          });
    serve(api, "POST", "/live/store/stream/ack", {"siteId", "streamName", "status"},
          [](State& s, const CapturedRequest& request, FakeReply& reply) {
              auto* room = s.find(value(request, "siteId"), value(request, "streamName"));
              if (!room) return fail(reply, 400, "直播不存在");
              // Checked before the conversion, so a bad value leaves the stored status as it was.
              if (!isNumber(value(request, "status"))) return fail(reply, 400, "参数错误");
              room->status = std::stoll(value(request, "status"));
              answer(reply, {{"code", 0}});
          });
    serve(api, "GET", "/live/store/stream/info", {"siteId", "streamName"},
          [](State& s, const CapturedRequest& request, FakeReply& reply) {
              auto* room = s.find(value(request, "siteId"), value(request, "streamName"));
              if (!room) return fail(reply, 400, "直播不存在");
              // The counting function is asked only when one is set and the stream has a chat
              // room; otherwise the room's stored messageCount is used.
              const auto comments =
                  s.countComments && !room->roomId.empty() ? s.countComments(room->roomId) : room->messageCount;
              answer(reply, {{"memberCount", room->memberCount}, {"messageCount", comments}});
          });
    serve(api, "GET", "/live/store/chat/room/members", {"roomId", "siteId"},
          [](State& s, const CapturedRequest& request, FakeReply& reply) {
              auto* room = s.findChat(value(request, "siteId"), value(request, "roomId"));
              if (!room) return fail(reply, 400, "聊天室不存在");
              answer(reply, nlohmann::json(std::vector<std::string>(room->members.begin(), room->members.end())));
          });
    for (const char* path : {"/live/store/chat/room/join", "/live/store/chat/room/leave"}) {
        // One handler body serves both paths, told apart by the ending of the path.
        bool join = std::string(path).ends_with("join");
        serve(api, "POST", path, {"roomId", "siteId", "memberId"},
              [join](State& s, const CapturedRequest& request, FakeReply& reply) {
                  auto* room = s.findChat(value(request, "siteId"), value(request, "roomId"));
                  if (!room) return fail(reply, 400, "聊天室不存在");
                  auto member = value(request, "memberId");
                  // Joining twice counts once, because insert reports whether the member was new.
                  // Leaving does not lower memberCount, so join, leave and join again add two.
                  if (join && room->members.insert(member).second) ++room->memberCount;
                  if (!join) room->members.erase(member);
                  answer(reply, {{"code", 0}});
              });
    }
    serve(api, "GET", "/live/store/zhibo/removeAd", {"siteId"}, [](State&, const CapturedRequest&, FakeReply& reply) {
        answer(reply, {{"remove", false}});
    });
    serve(api, "POST", "/live/store/stream/scene/videoUrl", {"siteId", "streamName", "videoUrl", "duration"},
          [](State& s, const CapturedRequest& request, FakeReply& reply) {
              auto* room = s.find(value(request, "siteId"), value(request, "streamName"));
              if (!room) return fail(reply, 400, "直播不存在");
              // Tested before either field is written, so a refused request changes neither the
              // address nor the duration.
              if (!isNumber(value(request, "duration"))) return fail(reply, 400, "参数错误");
              room->videoUrl = value(request, "videoUrl");
              room->duration = std::stoll(value(request, "duration"));
              answer(reply, {{"code", 0}});
          });
    serve(api, "GET", "/live/qcloud/appSign", {}, [](State& s, const CapturedRequest&, FakeReply& reply) {
        answer(reply, {{"sign", s.appSign}});
    });
    serve(FakePlatform::mobileHost(), "GET", "/club/apiv1/me", {},
          [](State& s, const CapturedRequest& request, FakeReply& reply) {
              // The cookie's token leads to a member id, and that to the member. A missing cookie,
              // unknown token or unknown id all answer 401.
              auto cookie = request.cookies.find("access_token");
              auto token = cookie == request.cookies.end() ? s.tokens.end() : s.tokens.find(cookie->second);
              if (token == s.tokens.end() || !s.members.count(token->second)) return fail(reply, 401, "未登录");
              answer(reply, profile(s.members.at(token->second), true));
          });
    // Kept because addMember registers further routes later, so the platform must still exist at
    // that time.
    platform_ = &platform;
}

// Stores the member before registering the profile route, so the handler's at() finds the id from
// the first request on.
void FakeLiveApi::addMember(const Member& member, const std::string& token) {
    {
        std::lock_guard lock(state_->mutex);
        state_->members[member.id] = member;
        // Without a token the member has a public profile but cannot be recognised by the
        // signed-in endpoint.
        if (!token.empty()) state_->tokens[token] = member.id;
    }
    // Public profiles live under the member's id.
    platform_->route(FakePlatform::mobileHost(), "GET", "/club/apiv1/users/" + member.id,
                     [state = state_, id = member.id](const CapturedRequest&, FakeReply& reply) {
                         // The member is looked up on each request, so adding the same id again
                         // with new details changes what is served.
                         std::lock_guard lock(state->mutex);
                         answer(reply, profile(state->members.at(id), false));
                     });
}

void FakeLiveApi::allowPhone(const std::string& phone) {
    std::lock_guard lock(state_->mutex);
    state_->phones.insert(phone);
}

// Takes the room as given, with its own names and counts, and puts it first as the newest. Only
// the owner gets a chat account here, and only when the room has a roomId.
void FakeLiveApi::addRoom(const Room& room) {
    std::lock_guard lock(state_->mutex);
    state_->rooms.insert(state_->rooms.begin(), room);
    if (state_->chat && !room.roomId.empty()) {
        state_->chat->createRoom(room.roomId);
        state_->provisionAccount(room.ownerId);
    }
}

// Returns a copy, so the caller can read it without the lock; later changes do not show in it.
std::vector<FakeLiveApi::Room> FakeLiveApi::rooms() const {
    std::lock_guard lock(state_->mutex);
    return state_->rooms;
}

// Applies to streams created from now on.
void FakeLiveApi::setStreamBase(const std::string& base) {
    std::lock_guard lock(state_->mutex);
    state_->streamBase = base;
}

void FakeLiveApi::setAppSign(const std::string& sign) {
    std::lock_guard lock(state_->mutex);
    state_->appSign = sign;
}

// The function is called by the stream info endpoint while the lock is held, so it must not call
// back into this object.
void FakeLiveApi::countCommentsWith(std::function<std::int64_t(const std::string& roomId)> count) {
    std::lock_guard lock(state_->mutex);
    state_->countComments = std::move(count);
}

// Call this before the chat server is destroyed. Afterwards chat rooms still get ids, but nothing
// is created on a server, and comment counts come from the rooms' stored values.
void FakeLiveApi::forgetChat() {
    // The endpoints call the chat server under this lock, so none is still in a call once it is taken.
    std::lock_guard lock(state_->mutex);
    state_->chat = nullptr;
    state_->countComments = nullptr;
}

}  // namespace testsupport
