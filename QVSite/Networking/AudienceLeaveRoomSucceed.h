/*
 * Declares a request made from a room, a site and a member id, with one callback for completion
 * and one for failure.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/Networking/Request.h"

namespace QVSite {

class AudienceLeaveRoomSucceed : public Networking::Request {
public:
    AudienceLeaveRoomSucceed(std::string roomId, std::string siteId, std::string memberId, Completion completion,
                             Failure failure);

    // Hands the request out under shared ownership; the arguments are taken by value and moved on,
    // so callers can give up their strings without a copy.
    static std::shared_ptr<AudienceLeaveRoomSucceed> create(std::string roomId, std::string siteId,
                                                            std::string memberId, Completion completion,
                                                            Failure failure) {
        return std::make_shared<AudienceLeaveRoomSucceed>(std::move(roomId), std::move(siteId), std::move(memberId),
                                                          std::move(completion), std::move(failure));
    }

    static const std::string& address();
};

}  // namespace QVSite
