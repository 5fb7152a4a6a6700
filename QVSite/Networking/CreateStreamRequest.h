/*
 * Declares the call that creates a stream; the base Request sends it and picks the closure to run.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/Networking/Request.h"

namespace QVSite {

class CreateStreamRequest : public Networking::Request {
public:
    CreateStreamRequest(std::string siteId, Completion completion, Failure failure);

    // send() calls shared_from_this(), so an object on the stack would throw there; create() gives
    // the shared owner.
    static std::shared_ptr<CreateStreamRequest> create(std::string siteId, Completion completion, Failure failure) {
        return std::make_shared<CreateStreamRequest>(std::move(siteId), std::move(completion), std::move(failure));
    }

    static const std::string& address();
};

}  // namespace QVSite
