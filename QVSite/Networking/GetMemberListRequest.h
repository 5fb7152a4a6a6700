/*
 * Declares the call that reads a chat room's member list.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/Networking/Request.h"

namespace QVSite {

class GetMemberListRequest : public Networking::Request {
public:
    // roomId comes before siteId here; both are strings, so a swapped pair still compiles and
    // sends each id under the other's name.
    GetMemberListRequest(std::string roomId, std::string siteId, Completion completion, Failure failure);

    // Makes the shared owner that send() needs.
    static std::shared_ptr<GetMemberListRequest> create(std::string roomId, std::string siteId, Completion completion,
                                                        Failure failure) {
        return std::make_shared<GetMemberListRequest>(std::move(roomId), std::move(siteId), std::move(completion),
                                                      std::move(failure));
    }

    static const std::string& address();
};

}  // namespace QVSite
