/*
 * Declares the call that reports a stream's status as a number.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/Networking/Request.h"

namespace QVSite {

class UpdateStreamStatusRequest : public Networking::Request {
public:
    // status travels as an integer and isn't checked here, so the caller must pass a value the
    // server knows.
    UpdateStreamStatusRequest(std::string siteId, std::string streamName, int64_t status, Completion completion,
                              Failure failure);

    // Building the object already prints its parameters; the network is touched when send() runs
    // on the shared object.
    static std::shared_ptr<UpdateStreamStatusRequest> create(std::string siteId, std::string streamName, int64_t status,
                                                             Completion completion, Failure failure) {
        return std::make_shared<UpdateStreamStatusRequest>(std::move(siteId), std::move(streamName), status,
                                                           std::move(completion), std::move(failure));
    }

    static const std::string& address();
};

}  // namespace QVSite
