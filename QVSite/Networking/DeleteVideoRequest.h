/*
 * Declares the call that deletes one stream, picked out by site and stream name, with sending and
 * replies left to Request.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/Networking/Request.h"

namespace QVSite {

class DeleteVideoRequest : public Networking::Request {
public:
    DeleteVideoRequest(std::string siteId, std::string streamName, Completion completion, Failure failure);

    // Use this rather than a plain object: send() needs a shared_ptr owner to keep the call alive.
    static std::shared_ptr<DeleteVideoRequest> create(std::string siteId, std::string streamName, Completion completion,
                                                      Failure failure) {
        return std::make_shared<DeleteVideoRequest>(std::move(siteId), std::move(streamName), std::move(completion),
                                                    std::move(failure));
    }

    static const std::string& address();
};

}  // namespace QVSite
