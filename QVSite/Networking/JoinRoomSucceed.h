/*
 * Declares the call that tells the server a member has joined a chat room.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/Networking/Request.h"

namespace QVSite {

class JoinRoomSucceed : public Networking::Request {
public:
    // The ids go in as room, site, member; with three strings the compiler can't catch a wrong
    // order.
    JoinRoomSucceed(std::string roomId, std::string siteId, std::string memberId, Completion completion,
                    Failure failure);

    // Keeps that order and returns the shared owner send() needs.
    static std::shared_ptr<JoinRoomSucceed> create(std::string roomId, std::string siteId, std::string memberId,
                                                   Completion completion, Failure failure) {
        return std::make_shared<JoinRoomSucceed>(std::move(roomId), std::move(siteId), std::move(memberId),
                                                 std::move(completion), std::move(failure));
    }

    static const std::string& address();
};

}  // namespace QVSite
