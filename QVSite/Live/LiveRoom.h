#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "QVSite/Live/LiveUser.h"
#include "foundation/Json.h"

namespace QVSite {

// One broadcast room. Status: 1 live, 2 ended, 3 live with the host's
// application in the background; any other value is treated like 3.
class LiveRoom {
public:
    std::string roomID;  // the room's conversation on the messaging service
    std::shared_ptr<LiveUser> host;
    std::string siteId;
    std::string pullURL;
    std::string streamName;
    std::int64_t status = 0;
    std::optional<std::string> pushURL;  // only on a room this device broadcasts
    std::optional<std::string> sceneName;
    std::optional<std::string> introduce;
    std::optional<std::string> videoUrl;
    std::optional<std::int64_t> createdAt;  // seconds since 1970
    std::optional<std::int64_t> duration;   // seconds

    LiveRoom(std::string roomID, std::shared_ptr<LiveUser> host, std::string siteId, std::string pullURL,
             std::string streamName, std::int64_t status, std::optional<std::string> pushURL,
             std::optional<std::string> sceneName, std::optional<std::string> introduce,
             std::optional<std::string> videoUrl, std::optional<std::int64_t> createdAt,
             std::optional<std::int64_t> duration);

    static std::shared_ptr<LiveRoom> create(std::string roomID, std::shared_ptr<LiveUser> host, std::string siteId,
                                            std::string pullURL, std::string streamName, std::int64_t status,
                                            std::optional<std::string> pushURL, std::optional<std::string> sceneName,
                                            std::optional<std::string> introduce, std::optional<std::string> videoUrl,
                                            std::optional<std::int64_t> createdAt,
                                            std::optional<std::int64_t> duration);

    // From one record of the platform's room list; never fails: a missing or
    // mistyped member reads as the empty text or 0. The host is a new member
    // with the record's "ownerId" and an empty name.
    static std::shared_ptr<LiveRoom> create(const foundation::Json& json);
};

}  // namespace QVSite
