/*
 * Declares a request that carries an owner id, a site id and a stream name, with one callback for
 * completion and one for failure.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/Networking/Request.h"

namespace QVSite {

class CreateChatRoomRequest : public Networking::Request {
public:
    CreateChatRoomRequest(std::string ownerId, std::string siteId, std::string streamName, Completion completion,
                          Failure failure);

    // The three leading arguments are all plain strings, so the compiler cannot catch a swap: keep
    // the order owner, site, stream.
    static std::shared_ptr<CreateChatRoomRequest> create(std::string ownerId, std::string siteId,
                                                         std::string streamName, Completion completion,
                                                         Failure failure) {
        return std::make_shared<CreateChatRoomRequest>(std::move(ownerId), std::move(siteId), std::move(streamName),
                                                       std::move(completion), std::move(failure));
    }

    static const std::string& address();
};

}  // namespace QVSite
