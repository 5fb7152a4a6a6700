/*
 * Declares the call that reads a stream's info, with the reply's JSON going to completion and an
 * error text to failure.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/Networking/Request.h"

namespace QVSite {

class GetLiveEndInfo : public Networking::Request {
public:
    GetLiveEndInfo(std::string siteId, std::string streamName, Completion completion, Failure failure);

    // Gives the object the shared owner that send() relies on through shared_from_this().
    static std::shared_ptr<GetLiveEndInfo> create(std::string siteId, std::string streamName, Completion completion,
                                                  Failure failure) {
        return std::make_shared<GetLiveEndInfo>(std::move(siteId), std::move(streamName), std::move(completion),
                                                std::move(failure));
    }

    static const std::string& address();
};

}  // namespace QVSite
