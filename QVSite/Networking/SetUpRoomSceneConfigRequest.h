/*
 * Declares the call that stores the scene name and introduction of one stream, with the outcome
 * reported through the base Request's closures.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/Networking/Request.h"

namespace QVSite {

class SetUpRoomSceneConfigRequest : public Networking::Request {
public:
    // Four strings stand in a row: site, stream, scene name, introduction. A swapped pair compiles
    // and is sent under the wrong names.
    SetUpRoomSceneConfigRequest(std::string siteId, std::string streamName, std::string sceneName,
                                std::string introduce, Completion completion, Failure failure);

    // Hands back a shared owner, without which send() can't keep the request alive.
    static std::shared_ptr<SetUpRoomSceneConfigRequest> create(std::string siteId, std::string streamName,
                                                               std::string sceneName, std::string introduce,
                                                               Completion completion, Failure failure) {
        return std::make_shared<SetUpRoomSceneConfigRequest>(std::move(siteId), std::move(streamName),
                                                             std::move(sceneName), std::move(introduce),
                                                             std::move(completion), std::move(failure));
    }

    static const std::string& address();
};

}  // namespace QVSite
