/*
 * Declares the call that asks the removeAd endpoint about one site.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/Networking/Request.h"

namespace QVSite {

class GetSiteIdIsRemoveAd : public Networking::Request {
public:
    GetSiteIdIsRemoveAd(std::string siteId, Completion completion, Failure failure);

    // send() takes a shared_ptr to itself, so build requests here rather than on the stack.
    static std::shared_ptr<GetSiteIdIsRemoveAd> create(std::string siteId, Completion completion, Failure failure) {
        return std::make_shared<GetSiteIdIsRemoveAd>(std::move(siteId), std::move(completion), std::move(failure));
    }

    static const std::string& address();
};

}  // namespace QVSite
