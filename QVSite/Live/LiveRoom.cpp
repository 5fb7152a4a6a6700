/*
 * Builds room objects, either from separate values or from one JSON record. Both `create`
 * overloads end in the same constructor, the JSON one by way of the other. The room shares its
 * host with whoever else holds that `LiveUser`, so later changes to the member show through the
 * room too.
 */
#include "QVSite/Live/LiveRoom.h"

namespace QVSite {

// Parameters carry the members' names; inside each initializer's parentheses the name means the
// parameter, which is moved from and must not be read afterwards.
LiveRoom::LiveRoom(std::string roomID, std::shared_ptr<LiveUser> host, std::string siteId, std::string pullURL,
                   std::string streamName, std::int64_t status, std::optional<std::string> pushURL,
                   std::optional<std::string> sceneName, std::optional<std::string> introduce,
                   std::optional<std::string> videoUrl, std::optional<std::int64_t> createdAt,
                   std::optional<std::int64_t> duration)
    : roomID(std::move(roomID)),
      host(std::move(host)),
      siteId(std::move(siteId)),
      pullURL(std::move(pullURL)),
      streamName(std::move(streamName)),
      status(status),
      pushURL(std::move(pushURL)),
      sceneName(std::move(sceneName)),
      introduce(std::move(introduce)),
      videoUrl(std::move(videoUrl)),
      createdAt(createdAt),
      duration(duration) {}

std::shared_ptr<LiveRoom> LiveRoom::create(std::string roomID, std::shared_ptr<LiveUser> host, std::string siteId,
                                           std::string pullURL, std::string streamName, std::int64_t status,
                                           std::optional<std::string> pushURL, std::optional<std::string> sceneName,
                                           std::optional<std::string> introduce, std::optional<std::string> videoUrl,
                                           std::optional<std::int64_t> createdAt,
                                           std::optional<std::int64_t> duration) {
    return std::make_shared<LiveRoom>(std::move(roomID), std::move(host), std::move(siteId), std::move(pullURL),
                                      std::move(streamName), status, std::move(pushURL), std::move(sceneName),
                                      std::move(introduce), std::move(videoUrl), createdAt, duration);
}

// `videoUrl`, `createdAt` and `duration` are filled even when the record lacks them, so test them
// for an empty text or 0, not for nullopt. A record without "status" gives 0, which is neither
// live (1) nor ended (2).
std::shared_ptr<LiveRoom> LiveRoom::create(const foundation::Json& json) {
    auto roomID = json["roomId"].string();
    auto host = LiveUser::create(json["ownerId"].string());
    auto siteId = json["siteId"].string();
    auto pullURL = json["RTMPPullUrl"].string();
    auto streamName = json["streamName"].string();
    auto status = json["status"].integer();
    auto videoUrl = json["videoUrl"].string();
    auto createdAt = json["createdAt"].integer();
    auto duration = json["duration"].integer();
    // The three nullopt arguments are `pushURL`, `sceneName` and `introduce`, which are not read
    // from the record.
    return create(std::move(roomID), std::move(host), std::move(siteId), std::move(pullURL), std::move(streamName),
                  status, std::nullopt, std::nullopt, std::nullopt, std::move(videoUrl), createdAt, duration);
}

}  // namespace QVSite
