/*
 * Declares the call that reads part of a site's stream list.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/Networking/Request.h"

namespace QVSite {

class GetRoomListRequest : public Networking::Request {
public:
    // offset and limit share a type, so their order matters: a swapped pair compiles and asks for
    // a different slice.
    GetRoomListRequest(std::string siteId, int64_t offset, int64_t limit, Completion completion, Failure failure);

    // Returns a shared object, as send() requires.
    static std::shared_ptr<GetRoomListRequest> create(std::string siteId, int64_t offset, int64_t limit,
                                                      Completion completion, Failure failure) {
        return std::make_shared<GetRoomListRequest>(std::move(siteId), offset, limit, std::move(completion),
                                                    std::move(failure));
    }

    static const std::string& address();
};

}  // namespace QVSite
